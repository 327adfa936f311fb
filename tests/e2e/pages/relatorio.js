// Tells the test service what this page sees; the tests read it back from outside.
// Pages use it with <script src="/static/relatorio.js"></script> and may call
// relatar(tipo, dados) themselves.
(function () {
  "use strict";

  function relatar(tipo, dados) {
    const corpo = Object.assign({
      tipo: tipo,
      pagina: location.pathname,
      endereco: location.href,
      titulo: document.title,
    }, dados || {});
    return fetch("/relatorio", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(corpo),
      keepalive: true,
    }).catch(function () {});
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
