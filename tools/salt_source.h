// Where the writer's salts come from: the system's cryptographic random source. For tests
// that compare two encrypted outputs byte for byte, QP_TEST_SALT=TEXT in the environment
// makes every salt a hash of TEXT and the item's name instead; never for real archives,
// since the same password and name then give the same keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

std::function<void(const std::string& name, uint8_t* bytes, size_t count)> SaltSource();
