/* OPC client library of the production station (libzelta_opc.so).
 *
 * The station loads the library at run time and calls these entry points.
 * The server name is an OPC UA endpoint, "opc.tcp://host:port[/path]"; item
 * names are OPC UA node ids in text form ("ns=1;s=Esteira.Dados[0]"), in
 * UTF-8. A name "X[i]" with no node of its own names element i of the
 * array node "X". A link that fails after ConnectOPC is repaired in the
 * background with the same handles; meanwhile calls fail at once.
 * Handles are positive; -1 means failure. Calls that return int return 1 on
 * success and 0 on failure. GetOPCLastError tells why the last call of the
 * calling thread failed. Every call is safe from any thread.
 */
#ifndef ZELTA_OPC_CLIENT_H
#define ZELTA_OPC_CLIENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define OPC_API __attribute__((visibility("default")))
#else
#define OPC_API
#endif

/* Value of an item. Text is zero-terminated; longer values fail to read. */
#define OPC_TEXT_SIZE 256

typedef enum OpcVariantType {
    OPC_EMPTY = 0,   /* no value (null) */
    OPC_INTEGER = 1, /* Boolean and the integer types */
    OPC_FLOAT = 2,   /* Float and Double */
    OPC_TEXT = 3     /* String, LocalizedText and other texts */
} OpcVariantType;

typedef struct OpcVariant {
    int32_t type; /* OpcVariantType */
    int64_t integer;
    double real;
    char text[OPC_TEXT_SIZE];
} OpcVariant;

/* 100-nanosecond intervals since 1601-01-01 UTC. */
typedef int64_t OpcFileTime;

/* Quality returned by ReadOPCItem. */
#define OPC_QUALITY_BAD 0
#define OPC_QUALITY_UNCERTAIN 64
#define OPC_QUALITY_GOOD 192

/* machineName is not used (the endpoint names the computer). With buffering
 * nonzero every item is kept under a subscription and ReadOPCItem answers
 * from memory; with 0 each read asks the server. */
OPC_API int ConnectOPC(const char* machineName, const char* serverName, int enableBuffering);
/* updateRate (ms; 0 asks for the fastest rate the server offers) receives
 * the rate granted by the server; deadBand is not used. Either pointer may
 * be null. */
OPC_API int AddOPCGroup(int connection, const char* groupName, int32_t* updateRate, float* deadBand);
OPC_API int AddOPCItem(int connection, int group, const char* itemName);
/* On success fills value, timestamp and quality. On failure value is left as
 * it was; quality (and the timestamp) are filled when the server gave a bad
 * status for the item. Any of the pointers may be null. A buffered value
 * whose subscription has gone quiet past its keep-alive, or kept across a
 * repair and not yet reported by the new subscription, has quality
 * Uncertain. While the link is down (being repaired) the call fails. */
OPC_API int ReadOPCItem(int connection, int group, int item, OpcVariant* value, OpcFileTime* timestamp,
                        int32_t* quality);
/* Converts the value to the item's data type and writes it; always waits for
 * the server's answer (asyncFlag is accepted and ignored). */
OPC_API int WriteOPCItem(int connection, int group, int item, const OpcVariant* value, int asyncFlag);
OPC_API int RemoveOPCItem(int connection, int group, int item);
OPC_API int RemoveOPCGroup(int connection, int group);
OPC_API int DisconnectOPC(int connection);
/* Items of the group; -1 for unknown handles. */
OPC_API int NumberOfOPCItems(int connection, int group);
/* Copies the name of the index-th item (0-based) of the group into name and
 * returns its handle, or -1. */
OPC_API int GetOPCItemName(int connection, int group, int index, char* name, int nameSize);
/* File time to the date used by the station: days since 1899-12-30, the
 * time of day as the fraction. */
OPC_API double ConvertFileTimeToVBDate(const OpcFileTime* fileTime);

/* Status code (OPC UA codes, 0 = none) and text of the calling thread's last
 * failure; text may be null. */
OPC_API uint32_t GetOPCLastError(char* text, int textSize);
/* Applies to later ConnectOPC calls: the timeout of each request (and of
 * connecting), and the requested secure channel lifetime. 0 keeps a value. */
OPC_API void SetOPCTimeouts(int requestTimeoutMs, int channelLifetimeMs);

/* Extra entry points (not in the classic OPC client interface): they let a
 * caller sleep until the PLC changes something instead of polling.
 *
 * WaitOPCItemChange blocks the calling thread until the item has a change
 * the caller has not read yet: every data change the subscription delivers
 * for the item (the first value after the item was added or after a
 * reconnection included) marks the item as changed, and ReadOPCItem of the
 * item clears the mark. A mark set before the call returns at once, so a
 * caller that reads, finds nothing to do and then waits misses no change.
 * While the link is down the call sleeps until it is back (it never returns
 * early because of the link). timeoutMs < 0 waits without limit. Needs a
 * buffered connection (a subscription); on an unbuffered one it fails. */
#define OPC_WAIT_CHANGED 1
#define OPC_WAIT_TIMEOUT 0
#define OPC_WAIT_CANCELLED (-1)
#define OPC_WAIT_FAILED (-2)
OPC_API int WaitOPCItemChange(int connection, int group, int item, int timeoutMs);
/* Wakes every WaitOPCItemChange of the connection with OPC_WAIT_CANCELLED,
 * and every later wait on it returns OPC_WAIT_CANCELLED at once, until the
 * connection is closed. DisconnectOPC wakes waiters the same way. Returns 1,
 * or 0 for an unknown handle. */
OPC_API int CancelOPCWait(int connection);
/* State of the link: 1 up, 0 down (the library is reconnecting on its own),
 * -1 unknown handle. */
#define OPC_LINK_UP 1
#define OPC_LINK_DOWN 0
OPC_API int GetOPCConnectionState(int connection);

/* Extra entry points: a restarted server has forgotten what was written to
 * it, and a caller that must say something again after every reconnection
 * sleeps on WaitOPCReconnect instead of polling the state.
 * GetOPCReconnectCount: repairs completed since ConnectOPC (0 before the
 * first), -1 for an unknown handle.
 * WaitOPCReconnect sleeps until the link is up after more repairs than
 * *reconnects, then stores the repairs so far in *reconnects (also on
 * timeout). OPC_WAIT_CHANGED: repaired and up; OPC_WAIT_TIMEOUT;
 * OPC_WAIT_CANCELLED: the connection is being closed (CancelOPCWait does not
 * end this wait); OPC_WAIT_FAILED: unknown handle or null pointer. Works on
 * buffered and unbuffered connections. timeoutMs < 0 waits without limit.
 *
 * After a repair every buffered value reads Uncertain until the new
 * subscription's first report of the item: a restarted server may hold
 * another value. */
OPC_API int GetOPCReconnectCount(int connection);
OPC_API int WaitOPCReconnect(int connection, int32_t* reconnects, int timeoutMs);

/* Diagnostics for the benchmark, not for the station: CLOCK_MONOTONIC
 * nanoseconds when the item's last data change reached the library (its
 * notification decoded) and when its last WriteOPCItem request was handed to
 * the socket; 0 when none yet. Returns 1, or 0 for unknown handles. */
OPC_API int GetOPCItemTimes(int connection, int group, int item, int64_t* lastChangeNs, int64_t* lastWriteNs);

/* Extra entry point: WaitOPCItemChange over several items of a group: returns
 * OPC_WAIT_CHANGED as soon as any of them has an unread change. A PLC that
 * lowers and raises a flag between two reports of its server shows no
 * change on the flag, but the next box's data items do change. */
OPC_API int WaitOPCItemsChange(int connection, int group, int count, const int* items, int timeoutMs);
/* Extra entry point: reads count items from the server in one request,
 * also on a buffered connection (buffered values and change marks are left
 * alone). A server samples each monitored item on its own, so a buffered
 * item the PLC wrote before raising another may still be on its way when
 * the raise arrives; a direct read after the raise sees both. values[i] is
 * filled when item i has a good or uncertain value (qualities[i], may be
 * null, tells which); a bad item leaves values[i] as it was. The items'
 * change marks are cleared when the request leaves (the answer is at least
 * as fresh as anything buffered then). Returns 1 when the request was
 * answered, 0 on failure (link down, unknown handle). */
OPC_API int ReadOPCItemsDirect(int connection, int group, int count, const int* items, OpcVariant* values,
                               int32_t* qualities);

/* Function types for resolving the entry points with dlsym. */
typedef int (*ConnectOPCFunc)(const char*, const char*, int);
typedef int (*AddOPCGroupFunc)(int, const char*, int32_t*, float*);
typedef int (*AddOPCItemFunc)(int, int, const char*);
typedef int (*ReadOPCItemFunc)(int, int, int, OpcVariant*, OpcFileTime*, int32_t*);
typedef int (*WriteOPCItemFunc)(int, int, int, const OpcVariant*, int);
typedef int (*RemoveOPCItemFunc)(int, int, int);
typedef int (*RemoveOPCGroupFunc)(int, int);
typedef int (*DisconnectOPCFunc)(int);
typedef int (*NumberOfOPCItemsFunc)(int, int);
typedef int (*GetOPCItemNameFunc)(int, int, int, char*, int);
typedef double (*ConvertFileTimeToVBDateFunc)(const OpcFileTime*);
typedef uint32_t (*GetOPCLastErrorFunc)(char*, int);
typedef int (*WaitOPCItemChangeFunc)(int, int, int, int);
typedef int (*WaitOPCItemsChangeFunc)(int, int, int, const int*, int);
typedef int (*ReadOPCItemsDirectFunc)(int, int, int, const int*, OpcVariant*, int32_t*);
typedef int (*CancelOPCWaitFunc)(int);
typedef int (*GetOPCConnectionStateFunc)(int);
typedef int (*GetOPCItemTimesFunc)(int, int, int, int64_t*, int64_t*);
typedef int (*GetOPCReconnectCountFunc)(int);
typedef int (*WaitOPCReconnectFunc)(int, int32_t*, int);

#ifdef __cplusplus
}
#endif

#endif
