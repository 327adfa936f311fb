#include "event_args.hpp"

#include <shlwapi.h>

#include <algorithm>
#include <cctype>

namespace standin {

namespace {
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

const Header* find_header(const std::vector<Header>& headers, LPCWSTR name) {
  std::string wanted = utf8(name);
  for (auto& h : headers)
    if (same_name(h.first, wanted)) return &h;
  return nullptr;
}

std::vector<Header> parse_headers(const std::string& text) {
  std::vector<Header> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      out.emplace_back(line.substr(0, colon), value);
    } else if (!line.empty()) {
      fault("response header line without a colon", {{"line", line}});
    }
    start = end + 1;
  }
  return out;
}

json headers_json(const std::vector<Header>& headers) {
  json out = json::array();
  for (auto& h : headers) out.push_back({h.first, h.second});
  return out;
}
}  // namespace

std::string base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += table[(n >> s) & 63];
  }
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string read_stream(IStream* stream) {
  std::string out;
  if (!stream) return out;
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  char chunk[8192];
  for (;;) {
    ULONG got = 0;
    HRESULT hr = stream->Read(chunk, sizeof chunk, &got);
    out.append(chunk, got);
    if (FAILED(hr) || got == 0) break;
  }
  return out;
}

// ---- headers --------------------------------------------------------------------------

HRESULT RequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  if (!value) return E_POINTER;
  const Header* h = find_header(headers_, name);
  if (!h) {
    *value = nullptr;
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  *value = co_copy(h->second);
  return S_OK;
}

HRESULT RequestHeaders::Contains(LPCWSTR name, BOOL* found) {
  if (!found) return E_POINTER;
  *found = find_header(headers_, name) ? TRUE : FALSE;
  return S_OK;
}

HRESULT RequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
  record({{"call", "SetHeader"}, {"name", utf8(name)}, {"value", utf8(value)}});
  headers_.emplace_back(utf8(name), utf8(value));
  return S_OK;
}

HRESULT RequestHeaders::RemoveHeader(LPCWSTR name) {
  std::string n = utf8(name);
  std::erase_if(headers_, [&](const Header& h) { return same_name(h.first, n); });
  return S_OK;
}

HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
  headers.emplace_back(utf8(name), utf8(value));
  return S_OK;
}

HRESULT ResponseHeaders::Contains(LPCWSTR name, BOOL* found) {
  if (!found) return E_POINTER;
  *found = find_header(headers, name) ? TRUE : FALSE;
  return S_OK;
}

HRESULT ResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  if (!value) return E_POINTER;
  const Header* h = find_header(headers, name);
  if (!h) {
    *value = nullptr;
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  *value = co_copy(h->second);
  return S_OK;
}

// ---- request and response -------------------------------------------------------------------

// A request to a scheme of the host's own, as the threads report the runtime
// handing it over: "The request object may be missing some headers that are
// added by network stack" (the reference of WebResourceRequestedEventArgs);
// a cross-origin POST arrives with no Origin, and with a null Content after
// its preflight (WebView2Feedback 2943; 3525: "not all requests include" an
// Origin). The stand-in takes that reading for every such request.
static bool custom_scheme(const std::string& uri) { return !uri.starts_with("https:") && !uri.starts_with("http:"); }

Request::Request(const json& request) : Object("WebResourceRequest") {
  const std::string uri = request.value("Uri", "");
  bag["Uri"] = uri;
  bag["Method"] = request.value("Method", "GET");
  const bool own_scheme = custom_scheme(uri);
  std::vector<Header> headers;
  json given = request.value("headers", json::object());
  for (auto& [name, value] : given.items())
    if (!own_scheme || !same_name(name, "Origin")) headers.emplace_back(name, value.get<std::string>());
  headers_ = make<RequestHeaders>(std::move(headers));
  if (own_scheme && bag["Method"] == "POST") {
    record({{"call", "request_body_withheld"}, {"uri", uri}});
  } else if (request.contains("body")) {
    std::string body = request["body"].get<std::string>();
    content_ = adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
  }
}

HRESULT Request::get_Content(IStream** out) {
  if (!out) return E_POINTER;
  *out = content_.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT Request::put_Content(IStream* content) {
  content_ = content;
  return S_OK;
}

HRESULT Request::get_Headers(ICoreWebView2HttpRequestHeaders** out) {
  if (!out) return E_POINTER;
  return give(headers_, out);
}

void Request::released() {
  content_.Reset();
  headers_.Reset();
  Object::released();
}

Response::Response(IStream* content, int status, const std::string& reason, const std::string& headers)
    : Object("WebResourceResponse"), content_(content), headers_(make<ResponseHeaders>(parse_headers(headers))) {
  bag["StatusCode"] = status;
  bag["ReasonPhrase"] = reason;
}

HRESULT Response::get_Content(IStream** out) {
  if (!out) return E_POINTER;
  *out = content_.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT Response::put_Content(IStream* content) {
  content_ = content;
  return S_OK;
}

HRESULT Response::get_Headers(ICoreWebView2HttpResponseHeaders** out) {
  if (!out) return E_POINTER;
  return give(headers_, out);
}

json Response::describe() {
  return {{"status", bag["StatusCode"]},
          {"reason", bag["ReasonPhrase"]},
          {"headers", headers_json(headers_->headers)},
          {"body_base64", base64(read_stream(content_.Get()))}};
}

void Response::released() {
  content_.Reset();
  headers_.Reset();
  Object::released();
}

// ---- event arguments -------------------------------------------------------------------------

ResourceArgs::ResourceArgs(const json& request)
    : Args("WebResourceRequestedEventArgs"), request_(make<Request>(request)) {
  bag["ResourceContext"] = request.value("ResourceContext", 1);  // COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT
  bag["RequestedSourceKind"] = request.value("RequestedSourceKind", 1);
}

HRESULT ResourceArgs::get_Request(ICoreWebView2WebResourceRequest** out) {
  if (!out) return E_POINTER;
  return give(request_, out);
}

HRESULT ResourceArgs::get_Response(ICoreWebView2WebResourceResponse** out) {
  if (!out) return E_POINTER;
  *out = response_.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT ResourceArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
  response_ = response;
  record({{"call", "put_Response"}, {"view", view}, {"uri", request_->bag["Uri"]}, {"set", response != nullptr}});
  return S_OK;
}

json ResourceArgs::answer() {
  if (!response_) return {{"response", nullptr}};
  // Only the stand-in's own responses can be read back; the runtime takes no other.
  auto* ours = dynamic_cast<Response*>(response_.Get());
  if (!ours) {
    fault("response not made by the environment");
    return {{"response", nullptr}};
  }
  return {{"response", ours->describe()}};
}

void ResourceArgs::released() {
  request_.Reset();
  response_.Reset();
  Args::released();
}

HRESULT NewWindowArgs::put_NewWindow(ICoreWebView2* window) {
  window_ = window;
  bag["NewWindow"] = window != nullptr;
  record({{"call", "put_NewWindow"}, {"view", view}, {"set", window != nullptr}});
  return S_OK;
}

HRESULT NewWindowArgs::get_NewWindow(ICoreWebView2** out) {
  if (!out) return E_POINTER;
  *out = window_.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

void NewWindowArgs::released() {
  window_.Reset();
  Args::released();
}

// As the reference says: only a message posted as a string reads as one.
HRESULT MessageArgs::TryGetWebMessageAsString(LPWSTR* out) {
  if (!out) return E_POINTER;
  if (!bag.contains("string")) {
    *out = nullptr;
    return E_INVALIDARG;
  }
  *out = co_copy(bag["string"].get<std::string>());
  return S_OK;
}

HRESULT FrameCreatedArgs::get_Frame(ICoreWebView2Frame** out) {
  if (!out) return E_POINTER;
  *out = frame_.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

void FrameCreatedArgs::released() {
  frame_.Reset();
  Args::released();
}

HRESULT DownloadOperation::Cancel() {
  record({{"call", "DownloadCancel"}, {"view", view}, {"download", id()}});
  if (bag.value("State", 0) == 0) change({{"State", 1}, {"InterruptReason", 14}});  // USER_CANCELED
  return S_OK;
}

HRESULT DownloadOperation::Pause() {
  record({{"call", "DownloadPause"}, {"view", view}, {"download", id()}});
  return S_OK;
}

HRESULT DownloadOperation::Resume() {
  record({{"call", "DownloadResume"}, {"view", view}, {"download", id()}});
  return S_OK;
}

void DownloadOperation::change(const json& to) {
  bool state_changed = false;
  bool bytes_changed = false;
  for (auto& [name, value] : to.items()) {
    if (name == "State") state_changed = bag.value("State", 0) != value.get<int>();
    if (name == "BytesReceived") bytes_changed = true;
    bag[name] = value;
  }
  if (bytes_changed)
    raise<ICoreWebView2BytesReceivedChangedEventHandler>("BytesReceivedChanged",
                                                         [&](auto* h) { return h->Invoke(this, nullptr); });
  if (state_changed)
    raise<ICoreWebView2StateChangedEventHandler>("StateChanged", [&](auto* h) { return h->Invoke(this, nullptr); });
}

void DownloadOperation::released() {
  sender.Reset();
  Object::released();
}

HRESULT DownloadArgs::get_DownloadOperation(ICoreWebView2DownloadOperation** out) {
  if (!out) return E_POINTER;
  return give(operation_, out);
}

void DownloadArgs::released() {
  operation_.Reset();
  Args::released();
}

}  // namespace standin
