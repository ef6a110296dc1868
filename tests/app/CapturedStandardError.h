// What the code under test writes to standard error (std::cerr) while an object of this lives.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

class CapturedStandardError {
  public:
    CapturedStandardError() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~CapturedStandardError() { std::cerr.rdbuf(previous_); }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    std::string text() const { return captured_.str(); }

  private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};
