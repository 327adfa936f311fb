#include "environment_options.hpp"

#include "co_text.hpp"
#include "com_adopt.hpp"

namespace quillora::shell::win32 {
namespace {

using Microsoft::WRL::ComPtr;

HRESULT copy_out(const std::wstring& text, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = co_copy(text);
    return *value ? S_OK : E_OUTOFMEMORY;
}

class CustomScheme final : public ComObject<CustomScheme, ICoreWebView2CustomSchemeRegistration> {
public:
    explicit CustomScheme(SchemeRegistration registration) : registration_(std::move(registration)) {}

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return copy_out(registration_.scheme, name); }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
        if (!value) return E_POINTER;
        *value = registration_.treat_as_secure;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
        registration_.treat_as_secure = value != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (!count || !origins) return E_POINTER;
        *count = 0;
        *origins = nullptr;
        const auto& allowed = registration_.allowed_origins;
        if (allowed.empty()) return S_OK;
        auto* array = static_cast<LPWSTR*>(CoTaskMemAlloc(allowed.size() * sizeof(LPWSTR)));
        if (!array) return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < allowed.size(); ++i) {
            array[i] = co_copy(allowed[i]);
            if (!array[i]) {
                for (std::size_t j = 0; j < i; ++j) CoTaskMemFree(array[j]);
                CoTaskMemFree(array);
                return E_OUTOFMEMORY;
            }
        }
        *origins = array;
        *count = static_cast<UINT32>(allowed.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
        if (count && !origins) return E_POINTER;
        registration_.allowed_origins.assign(origins, origins + count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
        if (!value) return E_POINTER;
        *value = registration_.has_authority;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
        registration_.has_authority = value != FALSE;
        return S_OK;
    }

private:
    ~CustomScheme() = default;
    friend class RefCounted<CustomScheme>;
    SchemeRegistration registration_;
};

class EnvironmentOptions final
    : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
public:
    explicit EnvironmentOptions(const EnvironmentSettings& settings) : language_(settings.language) {
        for (const auto& scheme : settings.schemes) {
            schemes_.push_back(adopt<ICoreWebView2CustomSchemeRegistration>(new CustomScheme(scheme)));
        }
    }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        arguments_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        target_version_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE
    GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (!count || !registrations) return E_POINTER;
        *count = 0;
        *registrations = nullptr;
        if (schemes_.empty()) return S_OK;
        auto* array = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (!array) return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < schemes_.size(); ++i) {
            array[i] = schemes_[i].Get();
            array[i]->AddRef();
        }
        *registrations = array;
        *count = static_cast<UINT32>(schemes_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    SetCustomSchemeRegistrations(UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
        if (count && !registrations) return E_POINTER;
        schemes_.clear();
        for (UINT32 i = 0; i < count; ++i) schemes_.emplace_back(registrations[i]);
        return S_OK;
    }

private:
    ~EnvironmentOptions() = default;
    friend class RefCounted<EnvironmentOptions>;
    std::wstring arguments_;
    std::wstring language_;
    // Empty: the SDK's own build's minimum, which the loader then checks.
    std::wstring target_version_;
    BOOL single_sign_on_ = FALSE;
    std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const EnvironmentSettings& settings) {
    return adopt<ICoreWebView2EnvironmentOptions>(new EnvironmentOptions(settings));
}

}  // namespace quillora::shell::win32
