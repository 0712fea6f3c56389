// Results that carry their cause: a sentence a person can act on ("cannot connect to 127.0.0.1:1: connection
// refused", "line 214: checksum 3A, expected 7F"). Seams return these; callers that show the window's texts
// and codes keep showing them and log the cause at debug level.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace base {

// Success, or a failure with its cause.
class [[nodiscard]] Status {
public:
    Status() = default;  // success
    static Status failure(std::string cause) { return Status(std::move(cause)); }

    [[nodiscard]] bool ok() const { return !cause_; }
    explicit operator bool() const { return ok(); }
    // The cause of a failure; empty on success.
    [[nodiscard]] const std::string& cause() const {
        static const std::string none;
        return cause_ ? *cause_ : none;
    }
    // The same failure with a context in front: "reading image.hex: line 3: checksum FD, expected FC".
    [[nodiscard]] Status within(const std::string& context) const {
        return ok() ? *this : failure(context + ": " + *cause_);
    }

private:
    explicit Status(std::string cause) : cause_(std::move(cause)) {}
    std::optional<std::string> cause_;
};

// A value, or a failure with its cause.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor): a value is a success
    Result(Status failure) : status_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const T& value() const& { return *value_; }
    [[nodiscard]] T& value() & { return *value_; }
    [[nodiscard]] T&& value() && { return std::move(*value_); }
    [[nodiscard]] const T* operator->() const { return &*value_; }
    [[nodiscard]] const T& operator*() const { return *value_; }
    [[nodiscard]] const std::string& cause() const { return status_.cause(); }
    [[nodiscard]] Status status() const { return ok() ? Status() : status_; }

private:
    std::optional<T> value_;
    Status status_;
};

// The number a scoped result enum stands for, where a log line or an operation's result shows it.
template <class Enum>
requires std::is_enum_v<Enum>
[[nodiscard]] constexpr std::underlying_type_t<Enum> code(Enum value) {
    return static_cast<std::underlying_type_t<Enum>>(value);
}

// A result code and the cause behind it: the code is the number the log lines, the window and the exit
// codes show (0 is success), the cause the sentence a person can act on. Each layer that passes a failure
// up puts its own context in front (within), so the sentence reads from the outside in: "reading
// 0x1D07C000: cannot read from sim:box0: the device is gone".
template <class Code>
requires std::is_enum_v<Code>
class [[nodiscard]] Outcome {
public:
    Outcome() = default;                 // the code 0
    Outcome(Code code) : code_(code) {}  // NOLINT(google-explicit-constructor): a code whose line says it all
    Outcome(Code code, std::string cause) : code_(code), cause_(std::move(cause)) {}
    Outcome(Code code, const Status& status) : code_(code), cause_(status.cause()) {}

    [[nodiscard]] bool ok() const { return ::base::code(code_) == 0; }
    [[nodiscard]] Code code() const { return code_; }
    // The number shown for it.
    [[nodiscard]] auto number() const { return ::base::code(code_); }
    [[nodiscard]] const std::string& cause() const { return cause_; }
    // Success, or the failure with its cause (the code's number when no cause was given).
    [[nodiscard]] Status status() const {
        if (ok()) return {};
        return Status::failure(cause_.empty() ? "failed with " + std::to_string(number()) : cause_);
    }
    // The same code with a context in front of its cause; a success stays as it is.
    [[nodiscard]] Outcome within(const std::string& context) const {
        if (ok() && cause_.empty()) return *this;
        return {code_, cause_.empty() ? context : context + ": " + cause_};
    }

    friend bool operator==(const Outcome& outcome, Code code) { return outcome.code_ == code; }

private:
    Code code_{};
    std::string cause_;
};

}  // namespace base
