// Event arguments and the web resource objects they carry.
#pragma once

#include "standin.hpp"

namespace standin {

using Header = std::pair<std::string, std::string>;

class RequestHeaders : public Object<Base_ICoreWebView2HttpRequestHeaders> {
 public:
  explicit RequestHeaders(std::vector<Header> headers) : Object("HttpRequestHeaders"), headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* found) override;
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;

 private:
  std::vector<Header> headers_;
};

class ResponseHeaders : public Object<Base_ICoreWebView2HttpResponseHeaders> {
 public:
  explicit ResponseHeaders(std::vector<Header> list) : Object("HttpResponseHeaders"), headers(std::move(list)) {}
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* found) override;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  std::vector<Header> headers;
};

class Request : public Object<Base_ICoreWebView2WebResourceRequest> {
 public:
  explicit Request(const json& request);
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** out) override;

 protected:
  void released() override;

 private:
  ComPtr<IStream> content_;
  ComPtr<RequestHeaders> headers_;
};

class Response : public Object<Base_ICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, const std::string& reason, const std::string& headers);
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** out) override;
  json describe();  // status, reason, headers and body, for the test

 protected:
  void released() override;

 private:
  ComPtr<IStream> content_;
  ComPtr<ResponseHeaders> headers_;
};

class ResourceArgs : public Args<Base_ICoreWebView2WebResourceRequestedEventArgs2> {
 public:
  explicit ResourceArgs(const json& request);
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override;
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  json answer();

 protected:
  void released() override;

 private:
  ComPtr<Request> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

class NavigationStartingArgs : public Args<Base_ICoreWebView2NavigationStartingEventArgs3> {
 public:
  NavigationStartingArgs() : Args("NavigationStartingEventArgs") {}
};

class NavigationCompletedArgs : public Args<Base_ICoreWebView2NavigationCompletedEventArgs2> {
 public:
  NavigationCompletedArgs() : Args("NavigationCompletedEventArgs") {}
};

class NewWindowArgs : public Args<Base_ICoreWebView2NewWindowRequestedEventArgs3> {
 public:
  NewWindowArgs() : Args("NewWindowRequestedEventArgs") {}
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override;
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** out) override;

 protected:
  void released() override;

 private:
  ComPtr<ICoreWebView2> window_;
};

class MessageArgs : public Args<Base_ICoreWebView2WebMessageReceivedEventArgs2> {
 public:
  MessageArgs() : Args("WebMessageReceivedEventArgs") {}
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override;
};

class FrameCreatedArgs : public Args<Base_ICoreWebView2FrameCreatedEventArgs> {
 public:
  explicit FrameCreatedArgs(ICoreWebView2Frame* frame) : Args("FrameCreatedEventArgs"), frame_(frame) {}
  HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** out) override;

 protected:
  void released() override;

 private:
  ComPtr<ICoreWebView2Frame> frame_;
};

class DownloadOperation : public Object<Base_ICoreWebView2DownloadOperation> {
 public:
  DownloadOperation() : Object("DownloadOperation") {}
  HRESULT STDMETHODCALLTYPE Cancel() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Resume() override;
  void change(const json& to);  // state, bytes, reason: raised as the runtime would
  ComPtr<ICoreWebView2> sender;

 protected:
  void released() override;
};

class DownloadArgs : public Args<Base_ICoreWebView2DownloadStartingEventArgs> {
 public:
  explicit DownloadArgs(DownloadOperation* operation) : Args("DownloadStartingEventArgs"), operation_(operation) {}
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override;

 protected:
  void released() override;

 private:
  ComPtr<DownloadOperation> operation_;
};

class PermissionArgs : public Args<Base_ICoreWebView2PermissionRequestedEventArgs3> {
 public:
  PermissionArgs() : Args("PermissionRequestedEventArgs") {}
};

class ProcessFailedArgs : public Args<Base_ICoreWebView2ProcessFailedEventArgs3> {
 public:
  ProcessFailedArgs() : Args("ProcessFailedEventArgs") {}
};

class BrowserExitedArgs : public Args<Base_ICoreWebView2BrowserProcessExitedEventArgs> {
 public:
  BrowserExitedArgs() : Args("BrowserProcessExitedEventArgs") {}
};

class PlainArgs : public Args<Base_ICoreWebView2SourceChangedEventArgs> {
 public:
  PlainArgs() : Args("SourceChangedEventArgs") {}
};

class ContentLoadingArgs : public Args<Base_ICoreWebView2ContentLoadingEventArgs> {
 public:
  ContentLoadingArgs() : Args("ContentLoadingEventArgs") {}
};

class DomLoadedArgs : public Args<Base_ICoreWebView2DOMContentLoadedEventArgs> {
 public:
  DomLoadedArgs() : Args("DOMContentLoadedEventArgs") {}
};

std::string base64(const std::string& bytes);
std::string read_stream(IStream* stream);

}  // namespace standin
