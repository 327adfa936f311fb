// Tells the test service what this page sees; the tests read it back from outside.
// Pages use it with <script src="/static/relatorio.js"></script> and may call
// relatar(tipo, dados) themselves.
(function () {
  "use strict";

  // Each report goes at once, on its own, so a request that never ends holds up no other.
  // One the service did not take (unreachable, e.g. offline) is tried again every second.
  function enviar(corpo) {
    return fetch("/relatorio", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(corpo),
      keepalive: true,
    }).then(function (resposta) {
      if (!resposta.ok) throw new Error("relatorio " + resposta.status);
    });
  }

  function insistir(corpo, feito) {
    enviar(corpo).then(feito, function () {
      setTimeout(function () { insistir(corpo, feito); }, 1000);
    });
  }

  // Resolves once the service has the report.
  function relatar(tipo, dados) {
    const corpo = Object.assign({
      tipo: tipo,
      pagina: location.pathname,
      endereco: location.href,
      titulo: document.title,
      quando: Date.now() / 1000,
    }, dados || {});
    return new Promise(function (feito) { insistir(corpo, feito); });
  }

  function identidade() {
    const objeto = window.__QUILLORA_DESKTOP__;
    if (objeto === undefined || objeto === null) return null;
    return {
      versao: objeto.versao,
      sistema: objeto.sistema,
      congelado: Object.isFrozen(objeto),
      chaves: Object.keys(objeto),
    };
  }

  window.relatar = relatar;
  addEventListener("pageshow", function (evento) {
    relatar("pagina", {
      restaurada: evento.persisted,
      online: navigator.onLine,
      desktop: identidade(),
      ponte: typeof (window.__QUILLORA_IPC__ && window.__QUILLORA_IPC__.invoke),
      historico: history.length,
      largura: innerWidth,
      altura: innerHeight,
    });
  });
  addEventListener("online", function () { relatar("online"); });
  addEventListener("offline", function () { relatar("offline"); });
})();
