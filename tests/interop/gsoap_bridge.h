#pragma once
// Between gSOAP's generated typed functions and the tests' calls by operation name (the generated part is written
// by gsoap_header from the operation table).
#include "soapStub.h"

#include <ctime>
#include <type_traits>

// One argument: the member of its declared type is set (strings, integers, doubles, TDate day numbers, date-times,
// attachment references); pointers, so that two arguments may share one value.
struct GValue
{
    char *s = nullptr;
    int *i = nullptr;
    double *d = nullptr;
    double *date = nullptr;
    time_t *t = nullptr;
    bool *b = nullptr;
    afileRef *f = nullptr;

    template <class T> static GValue of(T *v)
    {
        GValue g;
        if constexpr (std::is_same_v<T, char>)
            g.s = v;
        else if constexpr (std::is_same_v<T, int>)
            g.i = v;
        else if constexpr (std::is_same_v<T, double>)
            g.d = g.date = v; // a TDate is a double
        else if constexpr (std::is_same_v<T, time_t>)
            g.t = v;
        else if constexpr (std::is_same_v<T, bool>)
            g.b = v;
        else
            g.f = v;
        return g;
    }
};

// One result: the member of the operation's result type. A server sets multiRef to send the result a second time
// through the same pointer (so gSOAP writes it as a multi-reference value).
struct GAnswer
{
    char *s = nullptr;
    bool *b = nullptr;
    afileRef *f = nullptr;
    bool multiRef = false;
};

// Calls the operation (by its name in the table) with its arguments in table order; gSOAP's error code, -1 for a
// name that is not there.
int gsoapCall(struct soap *s, const char *url, const char *op, GValue *args, GAnswer &out);
// Implemented by the test's server: answers one call; SOAP_OK or a fault set with soap_sender_fault().
int gsoapServe(struct soap *s, const char *op, GValue *args, int count, GAnswer &out);
