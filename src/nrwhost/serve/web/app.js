// The page of nrwhost serve: the companies, the dialog played live through the report's own
// handler (POST /api/dialog), and the runs (POST /api/runs), followed until they end. The
// runs of this browser are listed again when the page reloads (GET /api/runs).
"use strict";

(() => {
  const csrf = document.querySelector('meta[name="csrf-token"]').content;
  const dialog = document.getElementById("dialogo");
  const companyList = document.getElementById("empresas");
  const search = document.getElementById("busca");
  const count = document.getElementById("contagem");
  const runList = document.getElementById("impressoes");
  const viewer = document.getElementById("visualizador");
  const noReport = document.getElementById("sem-relatorio");
  const notice = document.getElementById("aviso");
  const printButton = document.getElementById("imprimir");
  const traceBox = document.getElementById("registro");
  const finished = new Set(["done", "failed", "canceled"]);

  // The changes the user made, in order, as the dialog saw them: the server plays them all.
  // `sent` also holds those still waiting for an answer, so that a quick second edit does not
  // drop the first one.
  let changes = [];
  let sent = [];
  let dialogRequest = 0;
  let companies = [];
  let runNumber = 0;

  async function api(method, url, body) {
    const options = { method, headers: {}, credentials: "same-origin" };
    if (method !== "GET") {
      options.headers["Content-Type"] = "application/json";
      options.headers["X-CSRF-Token"] = csrf;
      options.body = JSON.stringify(body ?? {});
    }
    const response = await fetch(url, options);
    let data;
    try {
      data = await response.json();
    } catch (error) {
      data = { error: `Resposta inesperada do servidor (${response.status}).` };
    }
    if (!response.ok) throw new Error(data.error || `Erro ${response.status}.`);
    return data;
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // The dialog.

  function fieldContainer(name) {
    return dialog.querySelector(`[data-campo="${CSS.escape(name)}"]`);
  }

  function fieldNames() {
    return [...dialog.querySelectorAll("[data-campo]")].map((node) => node.dataset.campo);
  }

  function fieldValue(name) {
    const container = fieldContainer(name);
    if (container.dataset.tipo === "marcas") {
      return [...container.querySelectorAll("input:checked")].map((box) => box.value).join(",");
    }
    return container.querySelector("input, select").value;
  }

  // "1,3-5" -> ["1", "3", "4", "5"]
  function selectionCodes(text) {
    const codes = [];
    for (const part of text.split(/[,;]/)) {
      const [first, last] = part.trim().split("-").map((n) => parseInt(n, 10));
      if (Number.isNaN(first)) continue;
      for (let code = first; code <= (Number.isNaN(last) ? first : last) && codes.length < 100; ++code) {
        codes.push(String(code));
      }
    }
    return codes;
  }

  function setFieldValue(name, value) {
    if (fieldValue(name) === value) return;
    const container = fieldContainer(name);
    if (container.dataset.tipo === "marcas") {
      const codes = selectionCodes(value);
      for (const box of container.querySelectorAll("input")) box.checked = codes.includes(box.value);
    } else {
      container.querySelector("input, select").value = value;
    }
  }

  function showFieldError(name, message) {
    const container = fieldContainer(name);
    const error = container.querySelector(".erro");
    error.textContent = message || "";
    error.hidden = !message;
    container.classList.toggle("invalido", Boolean(message));
  }

  function applyStates(fields) {
    for (const state of fields) {
      const container = fieldContainer(state.name);
      if (!container) continue;
      container.classList.toggle("desabilitado", !state.enabled);
      container.classList.toggle("obrigatorio", state.required);
      for (const control of container.querySelectorAll("input, select")) {
        control.disabled = !state.enabled;
        if (control.type !== "checkbox") control.required = state.required;
      }
      setFieldValue(state.name, state.value);
    }
  }

  // Consecutive edits of one field are one change to the dialog.
  function withChange(list, name, value) {
    const next = list.slice();
    if (next.length > 0 && next[next.length - 1].name === name) next.pop();
    next.push({ name, value });
    return next;
  }

  async function onFieldChange(event) {
    const name = event.target.name;
    if (!name) return;
    const proposed = withChange(sent, name, fieldValue(name));
    sent = proposed;
    const request = ++dialogRequest;
    try {
      const data = await api("POST", "/api/dialog", { changes: proposed });
      if (request !== dialogRequest) return;
      changes = proposed;
      // Every value sent was taken, also those of answers overtaken by this one.
      for (const change of proposed) showFieldError(change.name, "");
      applyStates(data.fields);
    } catch (error) {
      if (request !== dialogRequest) return;
      // The refused value leaves the list; the changes still waiting for an answer stay.
      sent = proposed.slice(0, -1);
      showFieldError(name, error.message);
    }
  }

  // The companies.

  function plain(text) {
    return text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
  }

  function companyMatches(company, words) {
    const haystack = plain(`${company.codigo} ${company.nome} ${company.cnpj}`);
    const digits = company.cnpj.replace(/\D/g, "");
    return words.every((word) => haystack.includes(word) || (/^\d+$/.test(word) && digits.includes(word)));
  }

  function selectedCompanies() {
    return [...companyList.querySelectorAll("input:checked")].map((box) => Number(box.value));
  }

  function updateCount() {
    count.textContent = `${selectedCompanies().length} de ${companies.length} selecionadas`;
  }

  function filterCompanies() {
    const words = plain(search.value).split(/\s+/).filter(Boolean);
    for (const item of companyList.querySelectorAll("li[data-codigo]")) {
      const company = companies[Number(item.dataset.indice)];
      item.hidden = !companyMatches(company, words);
    }
  }

  function renderCompanies() {
    companyList.replaceChildren();
    if (companies.length === 0) {
      companyList.append(element("li", "vazio", "O livro não tem empresas (tabela EMPRESA)."));
    }
    companies.forEach((company, index) => {
      const item = element("li");
      item.dataset.codigo = company.codigo;
      item.dataset.indice = index;
      const label = element("label");
      const box = element("input");
      box.type = "checkbox";
      box.name = "empresa";
      box.value = company.codigo;
      box.checked = true;
      label.append(box, element("span", "codigo", String(company.codigo)),
        element("span", "nome", company.nome), element("span", "cnpj", company.cnpj));
      item.append(label);
      companyList.append(item);
    });
    filterCompanies();
    updateCount();
  }

  function tickVisible(checked) {
    for (const item of companyList.querySelectorAll("li[data-codigo]")) {
      if (!item.hidden) item.querySelector("input").checked = checked;
    }
    updateCount();
  }

  async function loadCompanies() {
    try {
      companies = (await api("GET", "/api/companies")).companies;
      renderCompanies();
    } catch (error) {
      companyList.replaceChildren(element("li", "vazio", error.message));
    }
  }

  // The runs.

  function showNotice(message) {
    notice.textContent = message || "";
    notice.hidden = !message;
  }

  // The PDF viewer opens on the page, fit to its width, without the thumbnails.
  function openReport(url) {
    viewer.src = `${url}#view=FitH&navpanes=0`;
    viewer.hidden = false;
    noReport.hidden = true;
  }

  function stateText(run) {
    switch (run.state) {
      case "waiting":
        return "Na fila";
      case "running":
        if (run.to_write > 0) {
          return run.written < run.to_write
            ? `Gravando os arquivos: página ${run.written} de ${run.to_write}`
            : "Concluindo os arquivos…";
        }
        return run.total > 0 ? `Imprimindo: ${run.done} de ${run.total} empresas` : "Começando…";
      case "done":
        return run.pages === 1 ? "Pronto: 1 página" : `Pronto: ${run.pages} páginas`;
      case "failed":
        return "Falhou";
      default:
        return "Cancelada";
    }
  }

  const fileLinks = [
    ["pdf", "PDF"],
    ["txt", "Texto"],
    ["xlsx", "Planilha (xlsx)"],
    ["jsonl", "Registro de chamadas"],
  ];

  // The companies take most of the bar, writing the files the rest.
  function progressShare(run) {
    if (run.state === "done") return 1;
    if (run.to_write > 0) return 0.8 + 0.2 * (run.written / run.to_write);
    return run.total > 0 ? 0.8 * (run.done / run.total) : 0;
  }

  function renderRun(item, run) {
    item.dataset.estado = run.state;
    item.querySelector(".estado").textContent = stateText(run);
    const share = progressShare(run);
    item.querySelector(".barra > div").style.width = `${Math.round(share * 100)}%`;
    item.querySelector(".barra").setAttribute("aria-valuenow", String(Math.round(share * 100)));
    item.querySelector(".cancelar").hidden = finished.has(run.state);
    const files = item.querySelector(".arquivos");
    files.replaceChildren();
    for (const [kind, caption] of fileLinks) {
      if (!run.files[kind]) continue;
      const link = element("a", "", caption);
      link.href = run.files[kind];
      link.dataset.arquivo = kind;
      if (kind === "pdf") {
        link.target = "visualizador";
        link.addEventListener("click", (event) => {
          event.preventDefault();
          openReport(link.href);
        });
      } else {
        link.target = "_blank";
        link.rel = "noopener";
      }
      files.append(link);
    }
    const summary = item.querySelector(".resumo");
    summary.textContent = run.summary || "";
    summary.hidden = !run.summary;
    const message = item.querySelector(".mensagem");
    message.textContent = run.state === "failed" || run.state === "canceled" ? run.message : "";
    message.hidden = !message.textContent;
    const warnings = item.querySelector(".avisos");
    warnings.replaceChildren(...run.warnings.map((text) => element("li", "", text)));
    warnings.hidden = run.warnings.length === 0;
  }

  function newRunItem(description) {
    runList.querySelector(".vazio")?.remove();
    const item = element("li", "impressao");
    const line = element("div", "linha");
    const cancel = element("button", "cancelar", "Cancelar");
    cancel.type = "button";
    line.append(element("span", "titulo", `Impressão ${++runNumber}`),
      element("span", "descricao", description), element("span", "estado", ""), cancel);
    const bar = element("div", "barra");
    bar.setAttribute("role", "progressbar");
    bar.setAttribute("aria-valuemin", "0");
    bar.setAttribute("aria-valuemax", "100");
    bar.append(element("div"));
    const summary = element("p", "resumo");
    const message = element("p", "mensagem");
    const warnings = element("ul", "avisos");
    item.append(line, bar, element("div", "arquivos"), summary, message, warnings);
    runList.prepend(item);
    return item;
  }

  // `show`: the PDF opens on the page when the run ends.
  async function follow(item, run, show = true) {
    renderRun(item, run);
    item.querySelector(".cancelar").addEventListener("click", async () => {
      try {
        renderRun(item, await api("POST", `/api/runs/${run.id}/cancel`));
      } catch (error) {
        showNotice(error.message);
      }
    });
    while (!finished.has(run.state)) {
      await new Promise((resolve) => setTimeout(resolve, 250));
      try {
        run = await api("GET", `/api/runs/${run.id}`);
      } catch (error) {
        run = { ...run, state: "failed", message: error.message, files: {} };
      }
      renderRun(item, run);
    }
    if (show && run.state === "done" && run.files.pdf) openReport(run.files.pdf);
  }

  // After a reload: the runs this browser asked for, as they are now; those still going are
  // followed again.
  async function loadRuns() {
    try {
      for (const run of (await api("GET", "/api/runs")).runs) {
        follow(newRunItem(run.description), run, !finished.has(run.state));
      }
    } catch (error) {
      showNotice(error.message);
    }
  }

  function missingRequired(names) {
    return names.filter((name) => {
      const container = fieldContainer(name);
      return container.classList.contains("obrigatorio") && !container.classList.contains("desabilitado") &&
        fieldValue(name).trim() === "";
    });
  }

  function describe(selected, params) {
    const model = fieldContainer("pModelo")?.querySelector("select");
    const modelText = model ? model.options[model.selectedIndex]?.textContent : "";
    const who = selected.length === 1 ? "1 empresa" : `${selected.length} empresas`;
    return [who, modelText, params.pDataInicial && `${params.pDataInicial} a ${params.pDataFinal}`]
      .filter(Boolean).join(" · ");
  }

  async function print() {
    showNotice("");
    const selected = selectedCompanies();
    if (selected.length === 0) {
      showNotice("Escolha ao menos uma empresa.");
      return;
    }
    const names = fieldNames();
    const missing = missingRequired(names);
    if (missing.length > 0) {
      showNotice(`Preencha o campo obrigatório: ${missing.join(", ")}.`);
      return;
    }
    const params = {};
    for (const name of names) params[name] = fieldValue(name);
    printButton.disabled = true;
    try {
      const description = describe(selected, params);
      const run = await api("POST", "/api/runs",
        { companies: selected, params, trace: traceBox.checked, description });
      follow(newRunItem(description), run);
    } catch (error) {
      showNotice(error.message);
    } finally {
      printButton.disabled = false;
    }
  }

  dialog.addEventListener("change", onFieldChange);
  dialog.addEventListener("submit", (event) => event.preventDefault());
  search.addEventListener("input", filterCompanies);
  companyList.addEventListener("change", updateCount);
  document.getElementById("todas").addEventListener("click", () => tickVisible(true));
  document.getElementById("nenhuma").addEventListener("click", () => tickVisible(false));
  printButton.addEventListener("click", print);
  loadCompanies();
  loadRuns();
})();
