// chamar(rotulo, comando, args): calls the command bridge and reports how the
// call ended, as {tipo: "chamada", rotulo, ok, valor, ponte, t}. t is the
// page's clock (seconds) at the moment the call was answered.
(function () {
  "use strict";
  window.chamar = function (rotulo, comando, args) {
    const ponte = window.__QUILLORA_IPC__;
    if (!ponte) return relatar("chamada", { rotulo: rotulo, ok: false, valor: null, ponte: false });
    return ponte.invoke(comando, args).then(
      function (valor) { return { ok: true, valor: valor, t: Date.now() / 1000 }; },
      function (erro) { return { ok: false, valor: erro, t: Date.now() / 1000 }; }
    ).then(function (fim) {
      return relatar("chamada", Object.assign({ rotulo: rotulo, ponte: true }, fim));
    });
  };
})();
