#pragma once
// Environment variables for the length of a scope, and user folders of each
// test's own.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zarn::testing {

// Sets one variable (unsets it, given nullopt), and puts back what it was.
class env_scope {
  public:
    env_scope(std::string name, const std::optional<std::string> &value) : name_(std::move(name))
    {
        if (const char *old = std::getenv(name_.c_str()))
            old_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~env_scope()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    env_scope(const env_scope &) = delete;
    env_scope &operator=(const env_scope &) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Points $XDG_CONFIG_HOME and $XDG_DATA_HOME at folders of each test's own
// (not made yet, as on a first run), so that no test reads the user's
// settings or plug-ins, writes into ~/.config, or finds what an earlier test
// of the same process left there.
class private_user_folders : public ::testing::EmptyTestEventListener {
  public:
    static void install()
    {
        ::testing::UnitTest::GetInstance()->listeners().Append(new private_user_folders);
    }
    void OnTestStart(const ::testing::TestInfo &) override
    {
        folder_.emplace();
        ::setenv("XDG_CONFIG_HOME", (folder_->path() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder_->path() / "data").c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo &) override { folder_.reset(); }

  private:
    std::optional<temp_dir> folder_;
};

} // namespace zarn::testing
