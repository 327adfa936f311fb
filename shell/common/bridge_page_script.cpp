#include "quillora/shell/bridge_page_script.hpp"

#include <string_view>

#include "quillora/shell/json_text.hpp"

namespace quillora::shell {
namespace {

// Runs before any script of the page, so the page cannot hand it a fetch or
// JSON of its own; the property can be neither replaced nor deleted. The
// constants before it are written in by bridge_page_script.
constexpr std::string_view page_side_body = R"JS(
  const send = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const reject = (text) => Promise.reject(text);
  const read = (text) => { try { return parse(text); } catch (_) { return text; } };
  const worded = (rejection, name, error) => rejection[0] + name + rejection[1] + String(error);
  const invoke = (command, args) => {
    const name = String(command);
    let body;
    try { body = stringify(args === undefined ? {} : args); } catch (error) {
      return reject(worded(unsendable, name, error));
    }
    return send(address + encode(name), {
      method: 'POST', body, headers: { 'Content-Type': bodyType }, cache: 'no-store',
    }).then(
      (response) => response.text().then((text) => response.ok ? read(text) : reject(read(text))),
      (error) => reject(worded(undelivered, name, error)));
  };
  Object.defineProperty(window, '__QUILLORA_IPC__', {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: false,
  });
})();)JS";

// Appended piece by piece: GCC 12's optimiser takes "[" + a temporary for an overlapping copy.
std::string js_pair(const PageRejection& rejection) {
    std::string pair = "[";
    pair += json_string(rejection.before_command);
    pair += ", ";
    pair += json_string(rejection.after_command);
    pair += "]";
    return pair;
}

}  // namespace

std::string bridge_page_script(const BridgePageTexts& texts) {
    std::string address = bridge_scheme;
    address += "://";
    address += bridge_host;
    address += "/";
    std::string script = "(() => {\n  const address = ";
    script += json_string(address);
    script += ";\n  const bodyType = ";
    script += json_string(bridge_body_type);
    script += ";\n  const unsendable = ";
    script += js_pair(texts.unsendable_arguments);
    script += ";\n  const undelivered = ";
    script += js_pair(texts.not_delivered);
    script += ";";
    script += page_side_body;
    return script;
}

}  // namespace quillora::shell
