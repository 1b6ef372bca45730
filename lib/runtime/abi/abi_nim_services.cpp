// The value services of Nim programs by name: each is the runtime operation
// the interpreter runs for that built-in, so results and errors are its own.
#include "runtime/abi/abi_nim_services.hpp"

#include <string>

#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/service_rows.hpp"
#include "runtime/value/awk_value.hpp"

namespace ombrix {

int nimServiceArity(std::string_view name) {
  const ServiceRow* r = findServiceRow(name);
  return r ? r->arity : -1;
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

// The service named by its built-in's name on the row's number of values.
void ombrix_nb_service(const char* name, long nameLen, const void* args, void* dst) {
  abiGuardVoid([&](AbiState&) {
    const ServiceRow* r = findServiceRow(std::string_view(name, size_t(nameLen > 0 ? nameLen : 0)));
    if (!r) throw std::runtime_error("no such service: " + std::string(name, size_t(nameLen)));
    const AwkValue* a = static_cast<const AwkValue*>(args);
    AwkValue& out = *static_cast<AwkValue*>(dst);
    switch (r->arity) {
      case 0:
        out = r->f0();
        break;
      case 1:
        out = r->f1(a[0]);
        break;
      case 2:
        out = r->f2(a[0], a[1]);
        break;
      case 3:
        out = r->f3(a[0], a[1], a[2]);
        break;
      case 4:
        out = r->f4(a[0], a[1], a[2], a[3]);
        break;
      default:
        out = r->f5(a[0], a[1], a[2], a[3], a[4]);
        break;
    }
  });
  abiReportPending();
}

}  // extern "C"
