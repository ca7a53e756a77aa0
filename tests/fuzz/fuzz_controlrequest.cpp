// One request line of the control socket as the control server reads it: a
// request it accepts has a verb it knows and that verb's number of arguments.

#include "app/controlserver.h"
#include "fuzzunit.h"
#include "sim/controlprotocol.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringList request;
    QString error;
    if (!ControlServer::readRequest(fuzz::bytes(data, size), &request, &error)) {
        fuzz::require(!error.isEmpty(), "a refused request is answered with the reason");
        return 0;
    }
    const sim::ControlVerb* verb = sim::findControlVerb(request.value(0));
    fuzz::require(verb && request.size() - 1 >= verb->minArguments && request.size() - 1 <= verb->maxArguments,
                  "an accepted request has a known verb and its number of arguments");
    return 0;
}
