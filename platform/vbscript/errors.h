// Error numbers and messages of the VBScript interpreter: the run-time errors the virtual machine
// raises (as ScriptException exceptions, caught by On Error Resume Next or reported to the host)
// and the compile errors of the lexer and parser. Every part of platform/vbscript raises through
// here.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace vbs {

// Run-time error numbers used by the interpreter itself.
enum RuntimeErrorNumber : std::int32_t {
    kErrInvalidCall = 5,
    kErrOverflow = 6,
    kErrOutOfMemory = 7,
    kErrSubscript = 9,
    kErrArrayLocked = 10,
    kErrDivisionByZero = 11,
    kErrTypeMismatch = 13,
    kErrOutOfStringSpace = 14,
    kErrOutOfStack = 28,
    kErrProcNotDefined = 35,
    kErrObjectNotSet = 91,
    kErrForNotInitialized = 92,
    kErrInvalidNull = 94,
    kErrUserInterrupt = 18,
    kErrObjectRequired = 424,
    kErrCantCreateObject = 429,
    kErrNoSuchMember = 438,
    kErrNoSuchAction = 445,
    kErrNamedArgs = 446,
    kErrArgNotOptional = 449,
    kErrWrongArgCount = 450,
    kErrNotCollection = 451,
    kErrUnsupportedType = 458,
    kErrUndefinedVariable = 500,
    kErrIllegalAssignment = 501,
    kErrClassNotDefined = 506,
};

// Compile error numbers.
enum CompileErrorNumber : std::int32_t {
    kErrSyntax = 1002,
    kErrExpectedColon = 1003,
    kErrExpectedLParen = 1005,
    kErrExpectedRParen = 1006,
    kErrExpectedRBracket = 1007,
    kErrExpectedIdentifier = 1010,
    kErrExpectedEquals = 1011,
    kErrExpectedIf = 1012,
    kErrExpectedTo = 1013,
    kErrExpectedEnd = 1014,
    kErrExpectedFunction = 1015,
    kErrExpectedSub = 1016,
    kErrExpectedThen = 1017,
    kErrExpectedWend = 1018,
    kErrExpectedLoop = 1019,
    kErrExpectedNext = 1020,
    kErrExpectedCase = 1021,
    kErrExpectedSelect = 1022,
    kErrExpectedExpression = 1023,
    kErrExpectedStatement = 1024,
    kErrExpectedEndOfStatement = 1025,
    kErrExpectedIntegerConstant = 1026,
    kErrExpectedWhileUntil = 1027,
    kErrExpectedWith = 1029,
    kErrInvalidNumber = 1031,
    kErrInvalidCharacter = 1032,
    kErrUnterminatedString = 1033,
    kErrInvalidMe = 1037,
    kErrLoopWithoutDo = 1038,
    kErrInvalidExit = 1039,
    kErrInvalidForVariable = 1040,
    kErrNameRedefined = 1041,
    kErrParenthesesOnSubCall = 1044,
    kErrExpectedLiteral = 1045,
    kErrExpectedIn = 1046,
    kErrExpectedClass = 1047,
    kErrExpectedLetSetGet = 1049,
    kErrExpectedProperty = 1050,
    kErrPropertyArgsInconsistent = 1051,
    kErrMultipleDefault = 1052,
    kErrInitTerminateArgs = 1053,
    kErrPropertyNeedsArgument = 1054,
    kErrUnexpectedNext = 1055,
    kErrDefaultPlacement = 1056,
    kErrDefaultNeedsPublic = 1057,
    kErrDefaultOnlyGet = 1058,
};

// The message of an error number ("Type mismatch"); "Unknown runtime error" for others.
std::u16string_view ErrorMessage(std::int32_t number);

// A run-time error on its way up the script's call stack. An empty description means the
// standard message of the number.
struct ScriptException : std::exception {
    ScriptException(std::int32_t number, std::u16string description = {},
                    std::u16string source = {})
        : number(number), description(std::move(description)), source(std::move(source)) {}
    const char* what() const noexcept override { return "VBScript runtime error"; }
    std::int32_t number;
    std::u16string description;
    std::u16string source;
    std::u16string helpFile; // Err.Raise's help reference, empty for other errors
    std::int32_t helpContext = 0;
    int line = -1; // where it happened, set by the innermost statement it leaves
    int column = -1;
    std::uint32_t unit = 0; // Module::unit of that statement
};

// A compile error of the lexer or parser, with its 0-based line and column in the parsed text.
struct CompileError : std::exception {
    CompileError(std::int32_t number, int line, int column)
        : number(number), line(line), column(column) {}
    const char* what() const noexcept override { return "VBScript compilation error"; }
    std::int32_t number;
    int line;
    int column;
};

[[noreturn]] void RaiseError(std::int32_t number);

// The number a host HRESULT stands for: 0x800Axxxx gives xxxx, the dispatch codes give their
// VBScript errors (DISP_E_TYPEMISMATCH is 13, ...), anything else stays as it is.
std::int32_t ErrorNumberOfHresult(std::int32_t hr);

} // namespace vbs
