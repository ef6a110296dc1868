// Linked into a test program, this makes the program's own application object for its tests (on
// Qt's offscreen platform, as the test environment sets). It is made only when tests run, not
// when they are listed.
#include <gtest/gtest.h>

#include <memory>

#include "app/Application.h"

namespace {

class ApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        application_ = std::make_unique<app::Application>(argc_, argv_);
        app::prepareApplication(*application_);
    }
    void TearDown() override { application_.reset(); }

  private:
    int argc_ = 1;
    char name_[16] = "window-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<app::Application> application_;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace
