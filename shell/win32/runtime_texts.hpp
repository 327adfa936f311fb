#pragma once

// What the program says when the web runtime it needs is not there. The
// program's own texts cannot say it: it never gets that far.

namespace quillora::shell::win32 {

inline constexpr wchar_t runtime_missing_title[] = L"Quillora";
inline constexpr wchar_t runtime_missing_message[] =
    L"O Quillora precisa do Microsoft Edge WebView2 Runtime para abrir. Instale-o e abra o Quillora de novo.";
inline constexpr wchar_t runtime_download_label[] = L"Baixar o WebView2";
inline constexpr wchar_t runtime_close_label[] = L"Fechar";
inline constexpr wchar_t runtime_download_page[] = L"https://developer.microsoft.com/microsoft-edge/webview2/";
// The Result's description, after the program's own "erro ao abrir o Quillora: ".
inline constexpr char runtime_missing_error[] = "o Microsoft Edge WebView2 Runtime não está instalado";

}  // namespace quillora::shell::win32
