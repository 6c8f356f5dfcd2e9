// The password loop of an encrypted item, and the one small interface it asks through: the
// password in force is tried on the item's encryption header, and while it does not open the
// item the prompt is asked for another, until one opens it or the item is to be skipped.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class IQPItemDecryptor;

// Who answers for passwords: the component, through its OnPassword dispatcher.
class IQPPasswordPrompt {
 public:
  // The password in force: tried first on every encrypted item. An answer is written straight
  // into it, so that it stays in force for the items that follow.
  virtual std::string& Password() = 0;
  // Asks for another password for the item `name` (engine path form) into `password`; false
  // when the item is to be skipped.
  [[nodiscard]] virtual bool Ask(const std::u16string& name, std::string& password) = 0;
  // Whether a program answers (a handler) rather than a person.
  virtual bool AnswersByProgram() const = 0;

 protected:
  ~IQPPasswordPrompt() = default;
};

// True once a password opens the item's encryption `header` (it is then the one in force),
// false when the item is to be skipped. Never raises for a wrong password.
[[nodiscard]] bool QPOpenWithPassword(IQPItemDecryptor& decryptor, std::span<const uint8_t> header,
                                      const std::u16string& name, IQPPasswordPrompt& prompt);
