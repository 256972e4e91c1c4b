/* Small fixed test libraries, one per FIXED_* variant:
 *   FIXED_TYPE65       type 0x65, comments "Type 65 library" and "second comment"
 *   FIXED_NULL_COMMENT type 256, comment 1 a null pointer, comment 2 "two" with bit 31 set
 *   FIXED_FAIL_COMMENT type 256, the comment query fails
 *   FIXED_NO_ENTRY     no CallBackVKR at all */
#include <quellmar/extension.h>

#if defined(FIXED_NO_ENTRY)

QM_EXTENSION_EXPORT int32_t SomethingElse(void)
{
    return 0;
}

#else

QM_EXTENSION_EXPORT int32_t CallBackVKR(DllCallBlock* response, DllCallBlock* request)
{
    if (request->code == QM_CALL_AGAIN || (request->code & QM_CALL_AGAIN)) return QM_SUCCESS;
    if (request->code == QM_QUERY_TYPE) {
#if defined(FIXED_TYPE65)
        response->param = 0x65;
#else
        response->param = QM_INTERFACE_TYPE_256;
#endif
        return QM_SUCCESS;
    }
    if (request->code == QM_QUERY_COMMENT) {
#if defined(FIXED_TYPE65)
        response->data = request->param == 0 ? "Type 65 library" : "second comment";
#elif defined(FIXED_NULL_COMMENT)
        response->data = request->param == 0 ? 0 : "two";
        if (request->param == 1) response->code = QM_CALL_AGAIN;
#else
        return 5;
#endif
        return QM_SUCCESS;
    }
    return QM_SUCCESS;
}

#endif
