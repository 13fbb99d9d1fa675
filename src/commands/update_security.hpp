#pragma once
// Sets, raises or lowers the security level of every marked user.
void update_security();

// How an entry reads: accepted or not, relative or absolute, and its number.
struct SecurityEntry {
    bool accepted;
    bool relative;
    long number;
};
SecurityEntry read_security_entry(const char* entry);
