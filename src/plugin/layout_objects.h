// Every template section, label, caption object and print parameter the report addresses, in
// one place: the contract between the report logic and its template.
#pragma once

#include <array>
#include <string_view>

namespace nrw::plugin::layout {

// Sections.
inline constexpr int SecaoCabecalho = 1;      // page header, printed by the engine
inline constexpr int SecaoQuebra = 8;         // break line; blank separator when RQuebra is empty
inline constexpr int SecaoDetalhe = 9;        // one fiscal document at one CFOP and rate
inline constexpr int SecaoTotal = 10;         // totals line
inline constexpr int SecaoComplementar = 13;  // complementary entry line

// Labels and caption objects.
inline constexpr std::string_view etiQuebra = "etiQuebra";
inline constexpr std::string_view etiTotal = "etiTotal";
inline constexpr std::string_view etiNrLcto = "etiNrLcto";
inline constexpr std::string_view etiPessoa = "etiPessoa";
// The detail column captions, shown only in the detailed layout, in the order they are set.
inline constexpr std::array<std::string_view, 7> etiColunasDetalhe = {
    "etiAliqImposto", "etiPessoa",  "etiDataLctoFis", "etiNumeroNF",
    "etiEspecieNF",   "etiSerieNF", "etiCodigoCFOP"};

// Print parameters.
inline constexpr std::string_view RQuebra = "RQuebra";
inline constexpr std::string_view RTipo = "RTipo";
inline constexpr std::string_view RTotal = "RTotal";
inline constexpr std::string_view RValorContabil = "RValorContabil";
inline constexpr std::string_view RBaseImposto = "RBaseImposto";
inline constexpr std::string_view RValorImposto = "RValorImposto";
inline constexpr std::string_view RDataLctoFis = "RDataLctoFis";
inline constexpr std::string_view RNumeroNF = "RNumeroNF";
inline constexpr std::string_view REspecieNF = "REspecieNF";
inline constexpr std::string_view RSerieNF = "RSerieNF";
inline constexpr std::string_view RCodigoPessoa = "RCodigoPessoa";
inline constexpr std::string_view RChaveLctoFis = "RChaveLctoFis";
inline constexpr std::string_view RCodigoCFOP = "RCodigoCFOP";
inline constexpr std::string_view RAliqImposto = "RAliqImposto";
inline constexpr std::string_view pObservacao = "pObservacao";

// Formats.
inline constexpr std::string_view FormatoValor = "#,##0.00";
inline constexpr std::string_view FormatoAliquotaEstado = "#0.00";
inline constexpr std::string_view FormatoEstab = "0000";

}  // namespace nrw::plugin::layout
