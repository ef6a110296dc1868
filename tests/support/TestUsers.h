// Two Unix users of a test's own, for behaviour that is about another user: made when the test
// runs as root, with names that hold the test process's number (so that runs beside each other
// never share one), and removed again when the object goes. Users that a killed run left behind
// are removed when the next one makes its own. Linux only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace test_support {

struct TestUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

class TestUsers {
  public:
    // The users, or none with `whyNot` saying why (not root, useradd failed).
    static std::unique_ptr<TestUsers> make(std::string& whyNot);
    ~TestUsers();
    TestUsers(const TestUsers&) = delete;
    TestUsers& operator=(const TestUsers&) = delete;

    const TestUser& user() const { return user_; }    // the user whose program runs
    const TestUser& other() const { return other_; }  // another user of the same machine

  private:
    TestUsers() = default;
    TestUser user_;
    TestUser other_;
};

// Becomes `user` (groups, group and user); for a child process before it runs its program.
// False when the system refused.
bool become(const TestUser& user);

// Runs `step` in a child process that has become `user`, and waits for it: true when the child
// became the user and `step` returned true. For a few file calls only (the child is a fork of a
// process with threads).
bool runAs(const TestUser& user, const std::function<bool()>& step);

// Makes `path` and what it holds belong to `user`.
void giveTo(const std::filesystem::path& path, const TestUser& user);

}  // namespace test_support
