/*
 * Turns a SQLite result code and its English message into Portuguese text. The message is tried
 * first, since it can name the table or column at fault; if no pattern fits, the primary result
 * code picks a general description. For codes that cover many causes, the driver's own words are
 * added to that description.
 */
#include "data/sqlite_messages.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <array>

namespace nrw {
namespace {

// One translation rule, matched against the start of a message. Format is parsed at run time, so a
// mistake in it shows only when the message occurs. It holds one {} even where nothing follows the
// prefix, as for the foreign key message, where the name is empty.
struct TPattern {
  std::string_view Prefix;  // the driver's text before the name it reports
  std::string_view Format;  // the Portuguese text, {} for that name
};

// Messages of SQLITE_ERROR and SQLITE_CONSTRAINT that name one thing after a fixed prefix.
constexpr std::array<TPattern, 10> kPatterns = {{
    {"no such table: ", "a tabela {} não existe"},
    {"no such column: ", "a coluna {} não existe"},
    {"no such function: ", "a função {} não existe no SQLite"},
    {"ambiguous column name: ", "o nome de coluna {} é ambíguo (está em mais de uma tabela)"},
    {"table ", "tabela {}"},
    {"UNIQUE constraint failed: ", "valor repetido em {} (chave única)"},
    {"NOT NULL constraint failed: ", "{} não pode ficar vazio (NULL)"},
    {"FOREIGN KEY constraint failed", "referência a um registro que não existe{}"},
    {"CHECK constraint failed: ", "o valor não passa na regra {}"},
    {"no such view: ", "a visão {} não existe"},
}};

// Returns an empty string when no translation fits. The first matching prefix decides.
std::string Translated(std::string_view message) {
  for (const TPattern& pattern : kPatterns) {
    if (!message.starts_with(pattern.Prefix)) continue;
    const std::string_view rest = message.substr(pattern.Prefix.size());
    if (pattern.Prefix == "table ") {
      // "table X already exists"
      const size_t at = rest.find(" already exists");
      // Other messages start with "table " too, such as "table X has no column named Y"; they
      // leave the loop and end up untranslated.
      if (at == std::string_view::npos) break;
      return fmt::format("a tabela {} já existe", rest.substr(0, at));
    }
    return fmt::format(fmt::runtime(pattern.Format), rest);
  }
  // near "selec": syntax error
  if (message.starts_with("near ") && message.ends_with(": syntax error")) {
    // Cuts 5 characters ("near ") from the front and 14 (": syntax error") from the end. For near
    // "selec": syntax error, 26 characters long, that leaves 7: "selec" with its quotes.
    const std::string_view near = message.substr(5, message.size() - 5 - 14);
    return fmt::format("erro de sintaxe perto de {}", near);
  }
  if (message.ends_with("syntax error")) return "erro de sintaxe no comando";
  return {};
}

constexpr std::string_view kBusyText =
    "o banco de dados está bloqueado por outro programa, que o grava (esperou 5 s)";
// kBusyText spells out the seconds, so changing the constant alone stops the build here.
static_assert(kSQLiteBusyWaitSeconds == 5, "the wait in kBusyText");

std::string_view CodeText(int code) {
  // Extended codes keep the primary code in their low byte: 517 & 0xff = 5, SQLITE_BUSY.
  switch (code & 0xff) {
    case SQLITE_BUSY:
      return kBusyText;
    case SQLITE_LOCKED:
      return "o banco de dados está bloqueado por outro programa";
    case SQLITE_READONLY:
      return "o banco de dados está aberto somente para leitura";
    case SQLITE_CORRUPT:
      return "o arquivo do banco de dados está corrompido";
    case SQLITE_NOTADB:
      return "o arquivo não é um banco de dados SQLite";
    case SQLITE_CANTOPEN:
      return "não foi possível abrir o arquivo do banco de dados";
    case SQLITE_FULL:
      return "não há espaço no disco";
    case SQLITE_IOERR:
      return "erro de leitura ou gravação no disco";
    case SQLITE_NOMEM:
      return "memória insuficiente";
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "sem permissão de acesso ao banco de dados";
    case SQLITE_TOOBIG:
      return "um valor é grande demais";
    case SQLITE_MISMATCH:
      return "tipo de dado incompatível";
    case SQLITE_RANGE:
      return "parâmetro fora do intervalo";
    case SQLITE_INTERRUPT:
      return "o comando foi interrompido";
    case SQLITE_CONSTRAINT:
      return "uma restrição da tabela foi violada";
    default:
      return "erro no comando SQL";
  }
}

}  // namespace

std::string SQLiteErrorText(int code, std::string_view message) {
  std::string text = Translated(message);
  if (!text.empty()) return text;
  const int primary = code & 0xff;
  // The result code says it all; the driver's text would only repeat it in English.
  if (primary != SQLITE_ERROR && primary != SQLITE_CONSTRAINT && primary != SQLITE_MISUSE) {
    return std::string(CodeText(code));
  }
  // These three codes stand for many different causes, so the driver's message is kept. A unique
  // violation has code 2067, and 2067 & 0xff = 19, SQLITE_CONSTRAINT.
  return fmt::format("{} (o SQLite informou: {})", CodeText(code), message);
}

}  // namespace nrw
