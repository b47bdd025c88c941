// Construction order of the library's static objects.
//
// Every module that links the support and message libraries builds their
// static objects in this order, before its entry point runs: the console
// streams, then the shared empty message body, then the plug-in's holders.
// Lower numbers are built first and destroyed last.
#ifndef ARLAN_SUPPORT_INIT_ORDER_H
#define ARLAN_SUPPORT_INIT_ORDER_H

#define ARLAN_INIT_CONSOLE 200
#define ARLAN_INIT_MESSAGE 300
#define ARLAN_INIT_PLUGIN 400

// Placed on a namespace-scope object: ARLAN_INIT_ORDER(ARLAN_INIT_CONSOLE).
#define ARLAN_INIT_ORDER(n) __attribute__((init_priority(n)))

#endif  // ARLAN_SUPPORT_INIT_ORDER_H
