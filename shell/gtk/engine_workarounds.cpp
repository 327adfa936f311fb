#include "engine_workarounds.hpp"

#include <dlfcn.h>
#include <glib.h>

#include <filesystem>
#include <vector>

namespace quillora::shell::gtk {
namespace {

std::vector<const char*>& variables_of_ours() {
    static std::vector<const char*> names;
    return names;
}

void set_for_the_engine(const char* name) {
    g_setenv(name, "1", FALSE);
    variables_of_ours().push_back(name);
}

// With NVIDIA's proprietary driver the engine's DMA-BUF renderer shows an
// empty window, on X11 and Wayland alike. Elsewhere (Mesa, no GPU at all) it
// works or falls back by itself, so it is left alone.
// Can go once the engine's DMA-BUF renderer draws on that driver.
void prefer_safe_rendering() {
    if (g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) return;
    if (g_file_test("/sys/module/nvidia", G_FILE_TEST_IS_DIR)) set_for_the_engine("WEBKIT_DISABLE_DMABUF_RENDERER");
}

bool has_gpu_render_node() {
    std::error_code error;
    for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("renderD")) return true;
    return false;
}

// Drawing without compositing, this process never uses the EGL display the
// engine opens in it anyway, and without a GPU that display is Mesa's software
// driver: some 25 MiB of driver and shader compiler, loaded before the window
// shows. The EGL dispatcher picks its vendors once, at its first call, so
// asking it then with no vendor listed leaves this process without EGL (the
// engine allows for that: without compositing its frames come in shared
// memory), while the web processes, started later with the environment as it
// was, keep theirs for WebGL.
// Can go once the engine opens EGL in the UI process only when it draws with it.
void keep_egl_out_of_this_process() {
    constexpr const char* vendors = "__EGL_VENDOR_LIBRARY_FILENAMES";
    if (g_getenv(vendors) || g_getenv("__EGL_VENDOR_LIBRARY_DIRS")) return;
    void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!egl) return;
    using QueryString = const char* (*)(void* display, int name);
    if (auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"))) {
        constexpr int egl_extensions = 0x3055;
        g_setenv(vendors, "", TRUE);
        query(nullptr, egl_extensions);
        g_unsetenv(vendors);
    }
    dlclose(egl);
}

// Without a GPU the engine composites through Mesa's software rasteriser,
// compiling shaders on the CPU: a later first paint, a busy CPU while the
// opening screen's bar pulses and more memory than drawing straight away.
// Where there is a GPU the engine decides.
// Can go once the engine draws without compositing by itself where there is no GPU.
void prefer_fast_rendering() {
    if (g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") || has_gpu_render_node()) return;
    set_for_the_engine("WEBKIT_DISABLE_COMPOSITING_MODE");
    keep_egl_out_of_this_process();
}

}  // namespace

void prepare_engine_rendering() {
    prefer_safe_rendering();
    prefer_fast_rendering();
}

std::span<const char* const> engine_variables_set_by_us() { return variables_of_ours(); }

}  // namespace quillora::shell::gtk
