// An environment variable set or unset for one test, with its old value put back after it
// (POSIX).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace test_support {

class ScopedVariable {
  public:
    // Sets `name` to `value`, or unsets it when there is none.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedVariable() { set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void set(const std::optional<std::string>& value) const {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace test_support
