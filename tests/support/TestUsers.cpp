#include "tests/support/TestUsers.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

namespace test_support {
namespace {

const std::string kPrefix = "putest";

int runCommand(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Users of this kind whose run is gone: a run that was killed could not remove its own.
void removeLeftovers() {
    std::ifstream passwd("/etc/passwd");
    const std::regex name("^" + kPrefix + "([0-9]+)[ab]$");
    for (std::string line; std::getline(passwd, line);) {
        const std::string user = line.substr(0, line.find(':'));
        std::smatch match;
        if (!std::regex_match(user, match, name)) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(match[1]));
        if (::kill(pid, 0) != 0 && errno == ESRCH) runCommand("userdel " + user);
    }
}

bool makeUser(const std::string& name, TestUser& user) {
    if (runCommand("useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "
                   "--user-group " +
                   name) != 0)
        return false;
    const passwd* account = ::getpwnam(name.c_str());
    if (account == nullptr) return false;
    user = {name, account->pw_uid, account->pw_gid};
    return true;
}

}  // namespace

std::unique_ptr<TestUsers> TestUsers::make(std::string& whyNot) {
    if (::geteuid() != 0) {
        whyNot = "the test does not run as root, so it cannot make two users of its own";
        return nullptr;
    }
    removeLeftovers();
    std::unique_ptr<TestUsers> users(new TestUsers);
    const std::string stem = kPrefix + std::to_string(::getpid());
    if (!makeUser(stem + "a", users->user_) || !makeUser(stem + "b", users->other_)) {
        whyNot = "useradd could not make the users " + stem + "a and " + stem + "b";
        return nullptr;  // the destructor removes what was made
    }
    return users;
}

TestUsers::~TestUsers() {
    for (const TestUser* user : {&user_, &other_})
        if (!user->name.empty()) runCommand("userdel " + user->name);
}

bool become(const TestUser& user) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
}

bool runAs(const TestUser& user, const std::function<bool()>& step) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(become(user) && step() ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void giveTo(const std::filesystem::path& path, const TestUser& user) {
    (void)::lchown(path.c_str(), user.uid, user.gid);
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
        (void)::lchown(entry.path().c_str(), user.uid, user.gid);
}

}  // namespace test_support
