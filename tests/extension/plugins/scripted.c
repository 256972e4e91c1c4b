/* The programmable test library of scripted.h. One test thread drives it at a time; a mutex
 * keeps the timer tests honest all the same. */
#include "scripted.h"

#include <pthread.h>
#include <string.h>

/* The lock guards the answer table, the fallback and the call records, which are shared by
   programming, by CallBackVKR and by scripted_call_count. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static ScriptedAnswer answers[SCRIPTED_MAX_ANSWERS];
static int answerCount;
static ScriptedAnswer fallback;
static ScriptedCall calls[SCRIPTED_MAX_CALLS];
static int callCount;

QM_EXTENSION_EXPORT void scripted_program(const ScriptedAnswer* list, int count,
                                          const ScriptedAnswer* otherwise)
{
    pthread_mutex_lock(&lock);
    /* Answers beyond SCRIPTED_MAX_ANSWERS are dropped, so those calls get the fallback. */
    if (count > SCRIPTED_MAX_ANSWERS) count = SCRIPTED_MAX_ANSWERS;
    memcpy(answers, list, sizeof *list * (size_t)count);
    answerCount = count;
    /* With no fallback given, every call past the list gets an all-zero answer and therefore
       returns 0. */
    memset(&fallback, 0, sizeof fallback);
    if (otherwise) fallback = *otherwise;
    /* The records themselves are not cleared; scripted_call hides them by serving only indices
       below callCount. */
    callCount = 0;
    pthread_mutex_unlock(&lock);
}

QM_EXTENSION_EXPORT int scripted_call_count(void)
{
    int count;
    pthread_mutex_lock(&lock);
    count = callCount;
    pthread_mutex_unlock(&lock);
    return count;
}

QM_EXTENSION_EXPORT const ScriptedCall* scripted_call(int index)
{
    return index >= 0 && index < SCRIPTED_MAX_CALLS && index < callCount ? &calls[index] : NULL;
}

static void record(int index, const DllCallBlock* response, const DllCallBlock* request)
{
    ScriptedCall* call = &calls[index];
    call->request = *request;
    call->responseOnEntry = *response;
    /* A dataSize of 300 copies 256 bytes. A null data pointer copies nothing, whatever the size
       says. */
    call->dataCopied =
        request->dataSize < SCRIPTED_BYTES_SIZE ? request->dataSize : SCRIPTED_BYTES_SIZE;
    if (!request->data) call->dataCopied = 0;
    if (call->dataCopied) memcpy(call->data, request->data, call->dataCopied);
}

static void answer(const ScriptedAnswer* a, DllCallBlock* response, const DllCallBlock* request)
{
    response->code = a->code;
    response->param = a->param;
    response->param2 = a->param2;
    response->context1 = a->keepContext ? request->context1 : a->context1;
    response->context2 = a->keepContext ? request->context2 : a->context2;
    response->dataSize = a->dataSize;
    response->data = a->dataKind == SCRIPTED_DATA_BYTES     ? (const void*)a->bytes
                     : a->dataKind == SCRIPTED_DATA_ADDRESS ? (const void*)a->address
                                                            : NULL;
    response->messageLevel = a->messageLevel;
    /* The host's buffer is written only when one is given with a positive size. strncpy pads a
       shorter message with zeros, but a message as long as the buffer gets no terminator. */
    if (request->message && request->messageSize > 0) {
        if (a->fillMessage)
            memset(request->message, 'M', request->messageSize);
        else if (a->message)
            strncpy(request->message, a->message, request->messageSize);
    }
}

QM_EXTENSION_EXPORT int32_t CallBackVKR(DllCallBlock* response, DllCallBlock* request)
{
    const ScriptedAnswer* a;
    int index;
    pthread_mutex_lock(&lock);
    /* The call number selects both the record slot and the answer. Calls past SCRIPTED_MAX_CALLS
       are counted but not recorded, and calls past the answer list get the fallback. */
    index = callCount++;
    if (index < SCRIPTED_MAX_CALLS) record(index, response, request);
    a = index < answerCount ? &answers[index] : &fallback;
    answer(a, response, request);
    pthread_mutex_unlock(&lock);
    return a->result;
}
