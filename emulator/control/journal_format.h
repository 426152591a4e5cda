// Builds the argument text of a journal entry: "name=value; name=value".
#ifndef ZREMU_CONTROL_JOURNAL_FORMAT_H
#define ZREMU_CONTROL_JOURNAL_FORMAT_H

#include <string>

namespace emu {

class JournalArgs {
 public:
  JournalArgs& Add(const char* name, double value);
  JournalArgs& Add(const char* name, int value);
  JournalArgs& Add(const char* name, const char* text);
  JournalArgs& AddArray(const char* name, const double* values, int count);
  JournalArgs& AddArray(const char* name, const int* values, int count);
  const std::string& Text() const { return text_; }
  operator const std::string&() const { return text_; }

 private:
  void Key(const char* name);
  std::string text_;
};

}  // namespace emu

#endif
