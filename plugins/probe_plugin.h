#ifndef QUORVEL_PROBE_PLUGIN_H
#define QUORVEL_PROBE_PLUGIN_H
/* The probe plug-in contract. A plug-in is a shared library under the
   program's "Plugins/" folder that exports the functions below with C
   linkage; the program loads every such library at start-up and calls one
   of the two probe functions for each device whose type names the plug-in. */
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
#define PROBE_API __attribute__((visibility("default")))
#define PROBE_TEXT_BUF 256   /* every text buffer the caller passes, first byte 0 */
typedef int32_t PROBE_BOOL;  /* non-zero = true */
/* Texts are NUL-terminated UTF-8; the caller reads back at most 255 bytes. */
PROBE_API void       GetTitle(char *buf);        /* required */
/* optional; when missing: "" or 0 */
PROBE_API void       GetDescription(char *buf);
PROBE_API PROBE_BOOL GetPortRequired(void);
PROBE_API uint16_t   GetDefaultPort(void);
PROBE_API PROBE_BOOL GetUserNameRequired(void);
PROBE_API PROBE_BOOL GetPasswordRequired(void);
PROBE_API PROBE_BOOL GetParamsRequired(void);
PROBE_API PROBE_BOOL GetSolveIP(void);
/* At least one of the two; PingAddress wins when both exist.
   Both are called from several threads at once. */
PROBE_API PROBE_BOOL PingAddress(const char *address, char *status, char *error,
                                 int32_t timeout_ms);
PROBE_API PROBE_BOOL PingService(const char *address, char *status, char *error,
                                 uint32_t port /* 0..65535 */, const char *user,
                                 const char *password, const char *params,
                                 int32_t timeout_ms);
#ifdef __cplusplus
}
#endif
#endif
