// An environment variable set for as long as the object lives (a test's own trash, records or
// time zone, which the command line it starts inherits), then given back its value, or unset
// where it had none.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

class TScopedEnv {
public:
    TScopedEnv(std::string Name, const std::string& Value) : FName(std::move(Name)) {
        if (const char* old = std::getenv(FName.c_str())) FOld = old;
        setenv(FName.c_str(), Value.c_str(), 1);
    }
    ~TScopedEnv() {
        if (FOld) setenv(FName.c_str(), FOld->c_str(), 1);
        else unsetenv(FName.c_str());
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};
