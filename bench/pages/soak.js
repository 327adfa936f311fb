// The soak's service pages. ?cadeia=ID&resto=N makes a page go on to the next one by
// itself, N more times; on the way one page reloads itself and one goes back a step and
// then on, as a user does. The last page of a chain, and any page without one, runs each
// new command the soak publishes at /soak/comando and reports what it gave.
(function () {
  "use strict";
  const parametros = new URLSearchParams(location.search);
  const cadeia = parametros.get("cadeia") || "";
  const resto = Number(parametros.get("resto") || 0);
  const modelos = Number(document.documentElement.dataset.modelos || 1);
  const modelo = Number(document.documentElement.dataset.modelo || 0);
  const prefixo = "soak-" + cadeia + "-";
  let comandando = false;
  // The keys that reached the page, the last first: the soak tells by them whether its
  // keys go to the page or to the program's find bar.
  const teclas = [];
  window.soakTeclas = teclas;
  addEventListener("keydown", function (evento) {
    teclas.unshift(evento.key);
    teclas.length = Math.min(teclas.length, 10);
  });

  function contar(nome) {
    const chave = prefixo + nome;
    sessionStorage.setItem(chave, String(Number(sessionStorage.getItem(chave) || 0) + 1));
  }

  function contado(nome) {
    return Number(sessionStorage.getItem(prefixo + nome) || 0);
  }

  // Once per chain step: the second visit of the same step goes on.
  function primeira(marca) {
    const chave = prefixo + marca + "-" + resto;
    if (sessionStorage.getItem(chave)) return false;
    sessionStorage.setItem(chave, "1");
    return true;
  }

  // The chain's own keys go when it ends, so the tab's storage does not grow with the soak.
  function esquecer() {
    for (let i = sessionStorage.length - 1; i >= 0; i--) {
      const chave = sessionStorage.key(i);
      if (chave && chave.startsWith(prefixo)) sessionStorage.removeItem(chave);
    }
  }

  function seguir() {
    if (!cadeia) return false;
    contar("cargas");
    if (resto <= 0) return false;
    if (resto % 10 === 5 && primeira("r")) {
      contar("recargas");
      setTimeout(function () { location.reload(); }, 20);
      return true;
    }
    // Never from the chain's first page: back from there leaves the chain.
    if (resto % 10 === 8 && contado("cargas") > 1 && primeira("v")) {
      contar("voltas");
      setTimeout(function () { history.back(); }, 20);
      return true;
    }
    const proxima = "/soak/p" + ((modelo + 1) % modelos) + "?cadeia=" + cadeia + "&resto=" + (resto - 1);
    setTimeout(function () { location.assign(proxima); }, 20);
    return true;
  }

  async function ler() {
    try {
      const resposta = await fetch("/soak/comando", { cache: "no-store", signal: AbortSignal.timeout(3000) });
      if (resposta.ok) return await resposta.json();
    } catch (erro) { /* not published, or the service is busy */ }
    return null;
  }

  function pausa(ms) {
    return new Promise(function (depois) { setTimeout(depois, ms); });
  }

  async function comandar() {
    const atual = await ler();
    // What was there before this page is not for it.
    let visto = atual ? atual.n : 0;
    const fim = { cadeia: cadeia, n: visto };
    if (cadeia) {
      fim.cargas = contado("cargas");
      fim.recargas = contado("recargas");
      fim.voltas = contado("voltas");
      esquecer();
    }
    relatar("soak_pronta", fim);
    for (;;) {
      await pausa(100);
      const comando = await ler();
      if (!comando || comando.n <= visto) continue;
      visto = comando.n;
      let resultado;
      try {
        resultado = await new Function(comando.js)();
      } catch (erro) {
        resultado = "erro: " + erro;
      }
      relatar("soak_feito", { n: comando.n, resultado: String(resultado) });
    }
  }

  addEventListener("pageshow", function () {
    if (seguir() || comandando) return;
    comandando = true;
    comandar();
  });
})();
