// The built-ins whose work is one runtime operation on values, by name and
// family: the interpreter's families and the compiled programs' service
// entry read these same rows, so results and errors agree in every tier.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ombrix {

struct AwkValue;

using ServiceOp0 = AwkValue (*)();
using ServiceOp1 = AwkValue (*)(const AwkValue&);
using ServiceOp2 = AwkValue (*)(const AwkValue&, const AwkValue&);
using ServiceOp3 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&);
using ServiceOp4 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&);
using ServiceOp5 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&,
                                const AwkValue&);
using ServiceOp9 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&,
                                const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&,
                                const AwkValue&);

// A name and one operation; the arity says how many arguments it reads.
// The arguments past the first `nreq` may be left out: they take the numbers
// of `defs`, in order.
struct ServiceRow {
  constexpr ServiceRow(std::string_view n, ServiceOp0 f) : name(n), arity(0), nreq(0), f0(f) {}
  constexpr ServiceRow(std::string_view n, ServiceOp1 f) : name(n), arity(1), nreq(1), f1(f) {}
  constexpr ServiceRow(std::string_view n, ServiceOp2 f, int8_t req = 2, double d1 = 0)
      : name(n), arity(2), nreq(req), defs{d1, 0}, f2(f) {}
  constexpr ServiceRow(std::string_view n, ServiceOp3 f, int8_t req = 3, double d1 = 0,
                       double d2 = 0)
      : name(n), arity(3), nreq(req), defs{d1, d2}, f3(f) {}
  constexpr ServiceRow(std::string_view n, ServiceOp4 f, int8_t req = 4, double d1 = 0,
                       double d2 = 0)
      : name(n), arity(4), nreq(req), defs{d1, d2}, f4(f) {}
  constexpr ServiceRow(std::string_view n, ServiceOp5 f) : name(n), arity(5), nreq(5), f5(f) {}
  constexpr ServiceRow(std::string_view n, ServiceOp9 f) : name(n), arity(9), nreq(9), f9(f) {}

  std::string_view name;
  int8_t arity;
  int8_t nreq;
  double defs[2] = {0, 0};
  // The operation of the row's arity, the only one read.
  union {
    ServiceOp0 f0;
    ServiceOp1 f1;
    ServiceOp2 f2;
    ServiceOp3 f3;
    ServiceOp4 f4;
    ServiceOp5 f5;
    ServiceOp9 f9;
  };
};

// The most arguments a row reads.
constexpr int kServiceMaxArity = 9;

// The interpreter serves each family beside names of its own.
enum ServiceFamily : uint8_t { sfCrypto, sfOs, sfFsIo, sfTempDb, sfText, sfNet };

std::span<const ServiceRow> serviceRows(ServiceFamily family);
// The index of the row of `family` named `name`, or -1.
int32_t serviceRowIndex(ServiceFamily family, std::string_view name);
// The row named `name` in any family, or nullptr.
const ServiceRow* findServiceRow(std::string_view name);
// The row's operation on its arguments, `args[0]` to `args[arity - 1]`.
AwkValue applyServiceRow(const ServiceRow& r, const AwkValue* args);

}  // namespace ombrix
