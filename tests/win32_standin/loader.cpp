// The loader's exports: what the shell calls before any interface exists.
#include "channel.hpp"
#include "objects.hpp"

#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <mutex>

using namespace standin;

namespace {

// Acts as the WebView2 loader for a host program and writes down what the host asks of it.
// Environment creation reads the caller's options into JSON, records them, and delivers the new
// object or a planned failure through the completion handler, posted to the queue after the call
// has returned. A runtime configured as missing is reported from the call itself instead. On
// process attach the executable's import table is also patched, so that its restart registrations
// pass through a recorder that shares one mutex-guarded list with the exit side.
std::string take(LPWSTR text) {
  std::string out = utf8(text);
  CoTaskMemFree(text);
  return out;
}

// Runs one string getter and turns its outcome into JSON: null when the getter fails, otherwise
// the text, with the getter's allocation freed by take.
template <class Get>
json text_option(Get get) {
  LPWSTR value = nullptr;
  if (FAILED(get(&value))) return nullptr;
  return take(value);
}

// Options that do not answer for the Options4 interface, or whose list cannot be read, give an
// empty array rather than an error. The array, its strings and a reference on each registration
// belong to the caller here, so all are given back along the way.
json schemes_of(ICoreWebView2EnvironmentOptions* options) {
  json out = json::array();
  ComPtr<ICoreWebView2EnvironmentOptions4> with_schemes;
  if (FAILED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4, &with_schemes))) return out;
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  if (FAILED(with_schemes->GetCustomSchemeRegistrations(&count, &list)) || !list) return out;
  for (UINT32 i = 0; i < count; ++i) {
    ICoreWebView2CustomSchemeRegistration* r = list[i];
    json entry;
    entry["name"] = text_option([&](LPWSTR* v) { return r->get_SchemeName(v); });
    BOOL flag = FALSE;
    entry["secure"] = SUCCEEDED(r->get_TreatAsSecure(&flag)) && flag;
    flag = FALSE;
    entry["authority"] = SUCCEEDED(r->get_HasAuthorityComponent(&flag)) && flag;
    UINT32 origin_count = 0;
    LPWSTR* origins = nullptr;
    json allowed = json::array();
    if (SUCCEEDED(r->GetAllowedOrigins(&origin_count, &origins)) && origins) {
      // take frees each origin string; the array that held the pointers is a separate allocation,
      // freed after the loop.
      for (UINT32 k = 0; k < origin_count; ++k) allowed.push_back(take(origins[k]));
      CoTaskMemFree(origins);
    }
    entry["origins"] = allowed;
    out.push_back(entry);
    // Released only after the last getter has run on it; the pointer array itself goes after the
    // loop.
    r->Release();
  }
  CoTaskMemFree(list);
  return out;
}

json describe(ICoreWebView2EnvironmentOptions* options) {
  // A null here lets the record tell "no options passed" from an options object left at its
  // defaults.
  if (!options) return nullptr;
  json out;
  out["AdditionalBrowserArguments"] =
      text_option([&](LPWSTR* v) { return options->get_AdditionalBrowserArguments(v); });
  out["Language"] = text_option([&](LPWSTR* v) { return options->get_Language(v); });
  out["TargetCompatibleBrowserVersion"] =
      text_option([&](LPWSTR* v) { return options->get_TargetCompatibleBrowserVersion(v); });
  BOOL sso = FALSE;
  out["AllowSingleSignOnUsingOSPrimaryAccount"] =
      SUCCEEDED(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso)) && sso;
  out["schemes"] = schemes_of(options);
  return out;
}

// ---- the host's restart registration --------------------------------------------------

using RegisterRestart = HRESULT(WINAPI*)(PCWSTR, DWORD);
// The address the import slot held before the patch. While it is null the recorder answers S_OK
// itself.
RegisterRestart system_register_restart = nullptr;
std::mutex restart_mutex;
// Allocated once and never freed, so no static destructor can end the list while the DLL unloads.
// Callers hold restart_mutex while they use the reference.
json& restart_calls() {
  static auto* calls = new json(json::array());
  return *calls;
}

HRESULT WINAPI recorded_register_restart(PCWSTR command, DWORD flags) {
  {
    // The inner block drops the lock before the call is forwarded, so the system function never
    // runs under it.
    std::lock_guard lock(restart_mutex);
    restart_calls().push_back({{"command", utf8(command)}, {"flags", flags}});
  }
  return system_register_restart ? system_register_restart(command, flags) : S_OK;
}

// Points the host's import of RegisterApplicationRestart at the recorder. The host
// imports this DLL, so this runs before its own code does.
void record_restart_registration() {
  // A null name gives the executable's own base, so imports of other DLLs in the process are left
  // as they are.
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!directory.VirtualAddress) return;
  // The descriptor array has no count; an entry with a zero Name ends it.
  for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); import->Name;
       ++import) {
    // The loader overwrites FirstThunk with addresses, so function names survive only in
    // OriginalFirstThunk. Without that table there is nothing to match against.
    if (!import->OriginalFirstThunk) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    // Both tables run in parallel: the name at index 3 belongs to the address at index 3, so they
    // must advance together.
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal carries a number where the name's offset would be; following it as an
      // offset would read a wrong address.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), "RegisterApplicationRestart") != 0) continue;
      DWORD before = 0;
      // Import slots can sit in read-only memory once the image is loaded, so the page is opened
      // for the write and its former protection put back.
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &before)) return;
      // Saved before the slot is swapped, so a call arriving through the recorder already finds
      // the function to forward to.
      system_register_restart = reinterpret_cast<RegisterRestart>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(&recorded_register_restart);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, before, &before);
    }
  }
}

}  // namespace

namespace standin {
json restart_registrations() {
  // The list is copied while the lock is held, so the caller's copy is unaffected by later
  // registrations.
  std::lock_guard lock(restart_mutex);
  return restart_calls();
}
}  // namespace standin

extern "C" {

HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR folder, LPWSTR* version) {
  if (!version) return E_POINTER;
  // Recorded before the outcome is chosen, so a query that ends in "not found" is listed too.
  record({{"call", "GetAvailableCoreWebView2BrowserVersionString"}, {"folder", utf8(folder)}});
  // What the real loader answers on a machine without the runtime.
  if (config().value("runtime_missing", false)) {
    *version = nullptr;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  *version = co_copy(config().value("version", "131.0.2903.40"));
  return S_OK;
}

HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionStringWithOptions(PCWSTR folder,
                                                                               ICoreWebView2EnvironmentOptions*,
                                                                               LPWSTR* version) {
  // The options play no part in the answer, and the call is recorded under the plain function's
  // name.
  return GetAvailableCoreWebView2BrowserVersionString(folder, version);
}

// Dotted numbers compared part by part, as the loader documents.
HRESULT STDAPICALLTYPE CompareBrowserVersions(PCWSTR a, PCWSTR b, int* result) {
  if (!a || !b || !result) return E_INVALIDARG;
  const wchar_t* p = a;
  const wchar_t* q = b;
  *result = 0;
  // Runs until both strings are used up. An ended string keeps yielding 0, so "1.2" equals
  // "1.2.0"; and parts compare as numbers, so in "131.0.2903.40" against "131.0.2903.5" the last
  // step is 40 against 5 and gives 1.
  while (*p || *q) {
    unsigned long x = std::wcstoul(p, const_cast<wchar_t**>(&p), 10);
    unsigned long y = std::wcstoul(q, const_cast<wchar_t**>(&q), 10);
    if (x != y) {
      *result = x < y ? -1 : 1;
      return S_OK;
    }
    if (*p == L'.') ++p;
    if (*q == L'.') ++q;
    // Stops at a suffix such as " beta", leaving the result at 0 if the numbers before it matched.
    // Without this, wcstoul would not move past the text and the loop would never end.
    if ((*p && !iswdigit(*p)) || (*q && !iswdigit(*q))) break;
  }
  return S_OK;
}

HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  mark_first("environment");
  if (!handler) return E_POINTER;
  // This failure is returned directly and the handler is never invoked, unlike the planned failure
  // below.
  if (config().value("runtime_missing", false)) {
    record({{"call", "CreateCoreWebView2EnvironmentWithOptions"}, {"failed", true}});
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  // Has to come before either post below, and on the caller's thread, since that is where the
  // queue runs its work.
  start_queue();
  // A folder the runtime cannot use (0x8007139F), or a runtime folder an update took
  // away (0x80070002), is told through the completion handler, after the call has
  // returned S_OK: the later of the two ways the reference allows, and the one that
  // leaves the shell a window of time with nothing made
  // (https://learn.microsoft.com/en-us/microsoft-edge/webview2/concepts/user-data-folder,
  // WebView2Feedback 257, 4973).
  if (const HRESULT planned = planned_failure("environment_fails"); FAILED(planned)) {
    record({{"call", "CreateCoreWebView2EnvironmentWithOptions"},
            {"failed", true},
            {"hr", static_cast<unsigned long>(planned)},
            {"userDataFolder", user_data_folder ? json(utf8(user_data_folder)) : json(nullptr)}});
    // Holds a reference until the posted work has run; the caller may drop its own as soon as this
    // function returns.
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(handler);
    post([done, planned] { done->Invoke(planned, nullptr); });
    return S_OK;
  }
  json made = {{"call", "CreateCoreWebView2EnvironmentWithOptions"},
               {"browserExecutableFolder", browser_folder ? json(utf8(browser_folder)) : json(nullptr)},
               {"userDataFolder", user_data_folder ? json(utf8(user_data_folder)) : json(nullptr)},
               {"options", describe(options)}};
  // The runtime makes the user data folder; the shell may rely on it being there.
  if (user_data_folder && *user_data_folder) SHCreateDirectoryExW(nullptr, user_data_folder, nullptr);
  // The environment gets its own copy of the description. Its id exists only once it is made, so
  // it is added afterwards, for the record alone.
  auto env = make<Environment>(made);
  made["environment"] = env->id();
  record(made);
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(handler);
  // The captured pointer keeps the environment alive until the handler has run; a host that wants
  // it longer must take its own reference there.
  post([env, done] { done->Invoke(S_OK, env.Get()); });
  return S_OK;
}

HRESULT STDAPICALLTYPE
CreateCoreWebView2Environment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // With every argument null, the folders and the options are recorded as null.
  return CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, handler);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Thread notifications fall through both tests and do nothing.
  if (reason == DLL_PROCESS_ATTACH) {
    mark_loaded();
    record_restart_registration();
  }
  if (reason == DLL_PROCESS_DETACH) write_exit_report();
  return TRUE;
}

}  // extern "C"
