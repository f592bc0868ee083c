#pragma once
// Operator passwords are stored as a salted Argon2id hash, never as typed. The stored text is
// "$t1$" followed by the unpadded base64url of a 16-byte salt and a 16-byte hash: 47
// characters, within the 50 of Sys_Operator.Op_PassWord. The empty text (or Null) stays "no
// password".

#include <QString>

namespace tessaly::core {

// The stored form of a typed password: the empty text for a password blank after trimming
// spaces (no password), else a new salted hash of the text exactly as typed.
QString Password_Store_Form(const QString& typed);

// True when the stored value is empty or blank: the operator has no password.
bool Password_Is_None(const QString& stored);

// True when typed is exactly the password behind a stored hash. A stored value that is not in
// the hash form is an older clear-text value and is compared exactly.
bool Password_Matches(const QString& stored, const QString& typed);

// True when the stored value is in the hash form.
bool Password_Is_Hash(const QString& stored);

} // namespace tessaly::core
