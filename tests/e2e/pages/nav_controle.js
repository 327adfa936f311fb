// Lets a navigation test drive this page from outside. The page reports itself ready with
// a token of its own (a new document gets a new one), then runs each new command the test
// publishes at /nav/comando and reports the command's result with that token.
(function () {
  "use strict";
  const token = Math.random().toString(36).slice(2) + Date.now().toString(36);

  async function ler() {
    try {
      // A refused navigation stops the page's loads; never wait on one for ever.
      const resposta = await fetch("/nav/comando", { cache: "no-store", signal: AbortSignal.timeout(3000) });
      if (resposta.ok) return await resposta.json();
    } catch (erro) { /* not published yet, or the service is busy */ }
    return null;
  }

  async function laco() {
    const atual = await ler();
    let visto = atual ? atual.n : 0;  // what was there before this page is not for it
    relatar("nav_pronta", { token: token });
    for (;;) {
      await new Promise(function (depois) { setTimeout(depois, 120); });
      const comando = await ler();
      if (!comando || comando.n <= visto) continue;
      visto = comando.n;
      let resultado;
      try {
        resultado = String(new Function(comando.js)());
      } catch (erro) {
        resultado = "erro: " + erro;
      }
      relatar("nav_feito", { token: token, n: comando.n, resultado: resultado });
    }
  }

  laco();
})();
