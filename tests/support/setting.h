// Sets an environment variable for the life of the object, then puts the
// old value back.
#pragma once

#include <cstdlib>
#include <string>

class Setting {
  public:
    Setting(const char *name, const std::string &value) : name_(name) {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~Setting() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    Setting(const Setting &) = delete;
    Setting &operator=(const Setting &) = delete;

  private:
    const char *name_;
    bool had_;
    std::string old_;
};
