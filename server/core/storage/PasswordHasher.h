#pragma once

#include <QString>

// Account passwords as Argon2id strings ("$argon2id$..."). No statements here: AccountStore reads
// and writes the stored values.
class PasswordHasher {
public:
    // A fresh hash of the password. Throws DbError when the hash cannot be computed (out of
    // memory), like the store operations it is part of.
    static QString hash(const QString& plain);
    static bool isHash(const QString& stored);
    // Checks a password against a stored value. A stored plain value (set up by hand)
    // matches only byte for byte and then asks for a rehash.
    static bool check(const QString& stored, const QString& plain, bool* needsRehash = nullptr);
    // Does the work of checking a password against a hash that no password matches: a login
    // for a name that does not exist then takes as long as a wrong password for one that does.
    static void checkAgainstDummy(const QString& plain);
    // Hash checks done in this process (real and dummy ones alike), for the tests.
    static quint64 checksDone();
};
