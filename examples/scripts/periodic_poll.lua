-- Periodic poll: sends the send data editor's bytes every second and watches for answers.
--
-- The send command (Ctrl+2) pauses and resumes polling. After three polls in a row without
-- an answer the connection is ended (and restarted after the port's retry period, if set).

local PERIOD_MS = 1000
local MAX_UNANSWERED = 3

local polling = false
local unanswered = 0
local answers = 0

local function startPolling()
    if SetTimer(0, PERIOD_MS) == 0 then
        polling = true
        Logput(1, "poll: every " .. PERIOD_MS .. " ms")
    else
        Logput(2, "poll: the timer could not be started")
    end
end

local function stopPolling()
    KillTimer(0)
    polling = false
    Logput(1, "poll: paused")
end

function OnConnected()
    startPolling()
end

function OnTimer(id)
    if unanswered >= MAX_UNANSWERED then
        Logput(3, "poll: no answer to " .. MAX_UNANSWERED .. " polls, disconnecting")
        Disconnect()
        return
    end
    local request = GetEditorData()
    if #request == 0 then
        Logput(2, "poll: the send data editor is empty")
        return
    end
    SendData(request)
    unanswered = unanswered + 1
end

function OnReceive(recv)
    unanswered = 0
    answers = answers + 1
    Logput(1, "poll: answer " .. answers .. ", " .. #recv .. " bytes")
end

function OnSendPush()
    if polling then
        stopPolling()
    else
        startPolling()
    end
end

function OnDisConnected()
    Logput(1, "poll: " .. answers .. " answers")
end
