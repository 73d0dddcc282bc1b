// A stand-in for the system's CA directory, for tests of which certificates the transfers trust: a
// hashed folder that trusts one CA, mounted over libcurl's CA directory only inside a child process's
// own mount namespace, so the machine's store is never touched. Needs root; skip otherwise.
#pragma once

#include <functional>
#include <string>

#include "tests/support/temp_home.h"

namespace velmorant::test {

class CaDirectoryStandIn {
public:
    // A directory that trusts `trusted_ca` (a PEM file) and a second CA, other_ca(), that signed
    // nothing the tests serve.
    explicit CaDirectoryStandIn(const std::string& trusted_ca);

    // Empty when run() can be used; otherwise why not (not root, no mount namespace, no openssl).
    const std::string& skip_reason() const { return skip_reason_; }
    std::string other_ca() const;

    // The result of `probe`, run in a forked child with the stand-in over libcurl's CA directory;
    // -1 when the child could not set that up. The probe may start threads; the child ends after it.
    int run(const std::function<int()>& probe) const;

    // Whether, with the stand-in mounted, a plain libcurl transfer to `url` that names other_ca() as
    // its CA file still succeeds: what a transfer gets when a CA file is set without clearing the
    // CA directory. A test first asserts this, so that a refusal it sees is the code's own doing.
    bool directory_trusts(const std::string& url) const;

private:
    TempDir folder_;
    std::string skip_reason_;
};

} // namespace velmorant::test
