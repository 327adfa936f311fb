// Sockets first: winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "channel.hpp"
#include "standin.hpp"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <thread>

// ---- the stand-in's own heap --------------------------------------------------------
// Every allocation of this DLL's C++ code (its objects, which are never freed, its
// JSON and strings) is counted, so that the bench can tell a host's memory from the
// stand-in's. The host's own allocations go through its own operator new.
namespace {
// Counts the size malloc really set aside (_msize), not the size asked for, so that the add in
// counted and the subtract in uncounted cancel exactly.
std::atomic<long long> heap_now{0};
std::atomic<long long> heap_peak{0};

void* counted(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) return nullptr;
  const long long now = heap_now += static_cast<long long>(_msize(p));
  long long peak = heap_peak.load();
  // Raises the peak without a lock. When another thread changes it first, compare_exchange_weak
  // loads that newer value into peak and the test runs again; the loop ends once the stored peak
  // is at least now.
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {}
  return p;
}

void uncounted(void* p) {
  if (!p) return;
  heap_now -= static_cast<long long>(_msize(p));
  std::free(p);
}
}  // namespace

// Kept out of line: seen inlined, GCC takes the free() for a mismatch with new.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { uncounted(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { uncounted(p); }

namespace standin {

json standin_text(LPCWSTR text) { return utf8(text); }

// Null and empty text both give an empty string. The -1 makes the API count the terminator: a
// two-byte character alone gives size 3, so out holds 2 bytes and the second call's closing zero
// lands on the string's own terminator.
std::string utf8(LPCWSTR text) {
  if (!text) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

LPWSTR co_copy(const std::string& text) {
  std::wstring w = wide(text);
  // COM's allocator, so that the caller can free the text with CoTaskMemFree. Null comes back when
  // the allocation fails.
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  if (out) {
    std::copy(w.begin(), w.end(), out);
    out[w.size()] = L'\0';
  }
  return out;
}

// ---- ledger -------------------------------------------------------------------

namespace {
// Guards live() and faults(). It is not recursive, so code that holds it must not call born, died,
// ledger or fault.
std::mutex ledger_mutex;
std::map<std::string, long>& live() {
  static auto* counts = new std::map<std::string, long>;  // outlives static destructors
  return *counts;
}
std::vector<json>& faults() {
  static auto* list = new std::vector<json>;
  return *list;
}
std::atomic<int> ids{0};
}  // namespace

void born(const char* kind) {
  std::lock_guard lock(ledger_mutex);
  ++live()[kind];
}
void died(const char* kind) {
  std::lock_guard lock(ledger_mutex);
  // A kind whose count falls to zero leaves the map, so the ledger does not list it. A died
  // without its born leaves -1 there, which stays visible.
  if (--live()[kind] == 0) live().erase(kind);
}
int next_id() { return ++ids; }

json ledger() {
  std::lock_guard lock(ledger_mutex);
  return {{"live", live()}, {"faults", faults()}};
}

// ---- UI-thread queue --------------------------------------------------------------

namespace {
constexpr UINT kRun = WM_APP + 1;
std::atomic<HWND> queue_window{nullptr};

LRESULT CALLBACK queue_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRun) {
    // Takes back the pointer that post released into the message, so the function is freed even if
    // the call throws.
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
    (*work)();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}
}  // namespace

void start_queue() {
  if (queue_window.load()) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = queue_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"WebView2StandInQueue";
  RegisterClassW(&wc);
  // A message-only window belongs to the thread that creates it: posted work runs on the thread
  // that called start_queue, and only while that thread pumps messages.
  queue_window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

void post(std::function<void()> work) {
  // The function goes to the heap because a message can carry a pointer but not the object.
  // queue_proc owns it once PostMessageW succeeds; if posting fails it is deleted here and the
  // work is dropped.
  auto* item = new std::function<void()>(std::move(work));
  if (!PostMessageW(queue_window.load(), kRun, 0, reinterpret_cast<LPARAM>(item))) delete item;
}

// ---- events -------------------------------------------------------------------------

HRESULT EventTable::add(const char* event, IUnknown* handler, EventRegistrationToken* token) {
  // One counter serves all tables, so registrations in different tables do not share a token; the
  // first is 101.
  static std::atomic<long long> tokens{100};
  std::lock_guard lock(mutex_);
  token->value = ++tokens;
  entries_.push_back({token->value, event, handler});
  return S_OK;
}

bool EventTable::remove(const char* event, EventRegistrationToken token) {
  ComPtr<IUnknown> dropped;  // released outside the lock: a handler may hold its sender
  {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->token == token.value && it->event == event) {
        dropped = std::move(it->handler);
        entries_.erase(it);
        return true;
      }
    }
  }
  return false;
}

// Hands out a copy with its own references, so the caller can invoke the handlers without the lock
// and a handler may add or remove registrations meanwhile.
std::vector<ComPtr<IUnknown>> EventTable::handlers(const char* event) const {
  std::lock_guard lock(mutex_);
  std::vector<ComPtr<IUnknown>> out;
  for (auto& e : entries_)
    if (e.event == event) out.push_back(e.handler);
  return out;
}

json EventTable::names() const {
  std::lock_guard lock(mutex_);
  json out = json::array();
  for (auto& e : entries_) out.push_back(e.event);
  return out;
}

void EventTable::clear() {
  std::vector<Entry> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(entries_);
  }
}

// ---- channel ------------------------------------------------------------------------

namespace {
std::mutex send_mutex;
SOCKET channel = INVALID_SOCKET;
std::once_flag connect_once;

void send_line(const json& line) {
  // dump escapes line breaks inside strings, so the one added here marks the end of the message
  // and cannot be mistaken. Invalid UTF-8 is replaced instead of throwing.
  std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  std::lock_guard lock(send_mutex);
  if (channel == INVALID_SOCKET) return;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    int sent = send(channel, p, static_cast<int>(left), 0);
    if (sent <= 0) {
      // After a failed send the channel is given up for good, since the connect runs once: later
      // lines are dropped silently.
      closesocket(channel);
      channel = INVALID_SOCKET;
      return;
    }
    p += sent;
    left -= static_cast<size_t>(sent);
  }
}

void read_commands(SOCKET s) {
  // Holds what has arrived short of a line break. If one recv brings a whole line and half of the
  // next, the first is run and the half waits for the next recv.
  std::string buffer;
  char chunk[4096];
  for (;;) {
    int got = recv(s, chunk, sizeof chunk, 0);
    if (got <= 0) return;
    buffer.append(chunk, static_cast<size_t>(got));
    size_t end;
    while ((end = buffer.find('\n')) != std::string::npos) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      json command = json::parse(line, nullptr, false);
      if (command.is_discarded()) {
        fault("unreadable command", {{"line", line}});
        continue;
      }
      while (!queue_window.load()) Sleep(10);
      // Commands run on the queue's thread, in order of arrival, and not on this one. The wait
      // above covers commands that arrive before start_queue has made the window.
      post([command] { run_command(command); });
    }
  }
}

void connect_channel() {
  json cfg = config();
  if (!cfg.contains("port")) return;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(cfg["port"].get<int>()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(s);
    return;
  }
  {
    std::lock_guard lock(send_mutex);
    channel = s;
  }
  // hello goes out before the reader starts, and other callers of record wait in call_once until
  // this function returns, so it precedes their lines.
  send_line({{"call", "hello"}, {"pid", GetCurrentProcessId()}});
  std::thread(read_commands, s).detach();
}
}  // namespace

std::wstring own_folder() {
  HMODULE self = nullptr;
  // Looks the module up by an address inside it, which finds this DLL and not the program that
  // loaded it. The reference count is left alone, so nothing has to be released.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&own_folder), &self);
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(self, path, static_cast<DWORD>(std::size(path)));
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// The test leaves its port in a file beside this DLL: the program itself reads nothing.
json config() {
  // Read once per process. A missing, unparsable or non-object file counts as an empty object, so
  // callers can look up keys straight away.
  static json cfg = [] {
    std::ifstream in(std::filesystem::path(own_folder() + L"webview2-standin.json"));
    json parsed = in ? json::parse(in, nullptr, false) : json::object();
    return parsed.is_object() ? parsed : json::object();
  }();
  return cfg;
}

HRESULT planned_failure(const char* name) {
  static std::mutex mutex;
  static std::map<std::string, long long> used;
  // With "hr" and "times" 2 in the plan, the first two calls for this name return the failure and
  // later ones S_OK. Without "times" it fails once.
  const json plan = config().value(name, json::object());
  if (!plan.is_object() || !plan.contains("hr")) return S_OK;
  std::lock_guard lock(mutex);
  long long& count = used[name];
  if (count >= plan.value("times", 1LL)) return S_OK;
  ++count;
  // The JSON holds the code as a positive number: 2147942405 becomes 0x80070005, which is negative
  // as an HRESULT, and that is what FAILED tests.
  return static_cast<HRESULT>(static_cast<unsigned long>(plan["hr"].get<long long>()));
}

void record(json call) {
  std::call_once(connect_once, connect_channel);
  send_line(call);
}

void fault(const std::string& what, json detail) {
  detail["fault"] = what;
  {
    std::lock_guard lock(ledger_mutex);
    faults().push_back(detail);
  }
  // Sent after the ledger lock is released, so that a slow socket does not hold up born and died.
  record({{"call", "fault"}, {"detail", detail}});
}

void reply(long long id, json answer) { send_line({{"reply", id}, {"answer", std::move(answer)}}); }

// ---- when the host reached each point ------------------------------------------------

namespace {
// 100 ns since 1601, the clock of GetProcessTimes' creation time.
long long now_ticks() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return static_cast<long long>((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}
long long ticks(const FILETIME& time) {
  return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}
std::atomic<long long> loaded_at{0};
std::mutex times_mutex;
json& times() {
  static auto* points = new json(json::object());
  return *points;
}
long long heap_at_first_page = -1;
}  // namespace

void mark_loaded() { loaded_at = now_ticks(); }

void mark_first(const char* point) {
  // The clock and the heap are read before waiting for the lock, so that the wait does not shift
  // them.
  const long long at = now_ticks();
  const long long heap = heap_now;
  std::lock_guard lock(times_mutex);
  if (times().contains(point)) return;
  times()[point] = at;
  if (std::strcmp(point, "navigation_completed") == 0) heap_at_first_page = heap;
}

void write_exit_report() {
  json report = ledger();
  {
    std::lock_guard lock(times_mutex);
    report["times"] = times();
  }
  report["times"]["loaded"] = loaded_at.load();
  report["times"]["exiting"] = now_ticks();
  FILETIME created, exited, kernel, user;
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    report["times"]["created"] = ticks(created);
    report["cpu_ticks"] = ticks(kernel) + ticks(user);
  }
  report["heap"] = {{"at_first_page", heap_at_first_page}, {"peak", heap_peak.load()}, {"at_exit", heap_now.load()}};
  std::string text = report.dump();
  std::wstring path = own_folder() + L"webview2-standin-exit.json";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace standin
