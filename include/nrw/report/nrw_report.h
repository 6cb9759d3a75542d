// TnrwReport: the host's report as the plug-in sees it (implemented by the report engine,
// src/report). Also the dialog's query object: GetParams gives the dialog's parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nrw/rtl/date_time.h"
#include "nrw/rtl/export.h"
#include "nrw/rtl/object.h"

namespace nrw {

class TDataSet;
class TnCabecalhoRelatorio;
class TnpqPowerParam;

// A template label. Attributes hold for the following prints of its section.
class NRW_API TnrwLabel {
 public:
  virtual ~TnrwLabel() = default;
  virtual void SetShown(bool shown) = 0;
  virtual void SetLeft(int left) = 0;  // points from the page's left margin
  virtual void SetWidth(int width) = 0;
  virtual void SetLayout(uint8_t layout) = 0;  // 0 left-aligned caption, 1 centred
  virtual bool Shown() const = 0;
  virtual int Left() const = 0;
  virtual int Width() const = 0;
  virtual uint8_t Layout() const = 0;
};

// The section event: code and the object it belongs to. Empty when Code is empty.
struct NRW_API TSectionEvent {
  std::function<void(TObject* sender, int section)> Code;
  TObject* Data = nullptr;
  explicit operator bool() const { return static_cast<bool>(Code); }
};

// Company name and CNPJ as the host knows them, for the page header.
struct NRW_API TCompanyInfo {
  std::string Nome;
  std::string CNPJ;
};

// What the host's page header object (TnCabecalhoRelatorio) reads from the report and writes
// into the report's page header: host print parameters, not logged as plug-in calls, in which
// "{page}" and "{pages}" show the page number and count.
class NRW_API IPageHeaderHost {
 public:
  virtual std::string Title() const = 0;  // the template's title
  virtual TDateTime Emissao() const = 0;  // the fixed emission date and time
  virtual std::optional<TCompanyInfo> LookupCompany(int codigo) const = 0;  // none: unknown
  virtual void SetHostParam(std::string_view name, std::string_view value) = 0;
  // The header has been prepared for a company (TnCabecalhoRelatorio::Executar), and is going
  // away: a company that then prints nothing still gets a page with its header.
  virtual void HeaderPrepared(int /*codigo*/, TnCabecalhoRelatorio& /*header*/) {}
  virtual void HeaderReleased(TnCabecalhoRelatorio& /*header*/) {}

 protected:
  ~IPageHeaderHost() = default;
};

class NRW_API TnrwReport : public TObject {
 public:
  // Announces the section to the section event, then lays it out. The first print on a page
  // prints the page header (section 1) first, announced too. An unknown section raises.
  virtual void RepPrintSection(int section) = 0;
  // False for a section the template lacks and at the top of a fresh page.
  virtual bool CanPrintSection(int section) = 0;
  virtual TnrwLabel& LabelByName(std::string_view name) = 0;  // raises for an unknown label
  virtual void SetObjCaption(std::string_view name, std::string_view caption) = 0;
  virtual void CSLShowProgress(int done, int total) = 0;
  virtual TSectionEvent& OnBeforeSection() = 0;
  virtual TnpqPowerParam& GetParams() = 0;

  // What the plug-in base class builds on.
  virtual TDataSet& Empresas() = 0;  // selected companies, integer column CODIGOEMPRESA
  virtual bool FindPrintParam(std::string_view name, std::string& value) const = 0;
  virtual void SetPrintParam(std::string_view name, std::string_view value) = 0;
  virtual void EndOfPage() = 0;  // never leaves an empty page
  // The page header services; null for a report without a page header.
  virtual IPageHeaderHost* PageHeaderHost() { return nullptr; }
};

}  // namespace nrw
