// TProgressBar: the run's progress (companies printed of the companies selected) drawn on one
// line of stderr, redrawn in place. Only when stderr is a terminal: piped or redirected, the
// bar writes nothing, so logs and scripts see only messages. The line is cleared when the bar
// ends (Finish or destruction), so that a following message starts on a clean line.
#pragma once

#include <cstdio>
#include <string>

namespace nrw::nrwhost {

class TProgressBar {
 public:
  TProgressBar();  // on stderr, active when it is a terminal
  TProgressBar(std::FILE* stream, bool active);
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  bool Active() const { return active_; }
  // What the bar counts, before it: "Empresas" unless set.
  void SetLabel(std::string label) { label_ = std::move(label); }
  void Update(int done, int total);
  void Finish();  // clears the line; further updates draw nothing

 private:
  std::FILE* stream_;
  bool active_;
  bool drawn_ = false;
  std::string label_ = "Empresas";
};

}  // namespace nrw::nrwhost
