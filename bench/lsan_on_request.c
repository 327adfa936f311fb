/* Preloaded into a sanitizer build of the program by `bench/soak --lsan`. LeakSanitizer's
 * own check at exit never runs there, since the program ends with _Exit; this runs the check
 * while the program is running instead, each time the file named by QUILLORA_LSAN_REQUEST
 * appears (it is removed once the check has been made). A leak is a block that no pointer
 * reaches any more, whatever else lives on until exit.
 *
 *   cc -shared -fPIC -pthread -o lsan_on_request.so lsan_on_request.c
 */
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void __lsan_do_recoverable_leak_check(void) __attribute__((weak));

static char request[4096];

static void* check_on_request(void* unused) {
    (void)unused;
    for (;;) {
        usleep(200 * 1000);
        if (access(request, F_OK) != 0) continue;
        __lsan_do_recoverable_leak_check();
        unlink(request);
    }
    return NULL;
}

__attribute__((constructor)) static void start(void) {
    const char* path = getenv("QUILLORA_LSAN_REQUEST");
    /* Only the program itself: the processes it starts run without this. */
    unsetenv("LD_PRELOAD");
    unsetenv("QUILLORA_LSAN_REQUEST");
    if (!__lsan_do_recoverable_leak_check || !path || strlen(path) >= sizeof request) return;
    strcpy(request, path);
    pthread_t thread;
    if (pthread_create(&thread, NULL, check_on_request, NULL) == 0) pthread_detach(thread);
}
