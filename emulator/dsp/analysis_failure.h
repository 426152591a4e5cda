// The failure of one packet's analysis, shared by the analysers of every
// standard: a code of the instrument's Analyze and a readable text. The
// analysis dispatch turns it into the code and the handle's errorText.
#ifndef ZREMU_DSP_ANALYSIS_FAILURE_H
#define ZREMU_DSP_ANALYSIS_FAILURE_H

#include <stdexcept>
#include <string>

namespace emu::dsp {

class AnalysisFailure : public std::runtime_error {
 public:
  AnalysisFailure(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

}  // namespace emu::dsp

#endif
