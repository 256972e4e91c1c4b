-- A modem in command mode: answers AT commands the way a Hayes-style modem does.
--
--   * A command line starts with AT, in any case (AT, at), and ends with CR. What comes before
--     the AT is no part of it, such as the LF that ended the line before; a line without AT
--     gets no answer. Backspace takes back the last character.
--   * Echo is on at the start (E1): every byte received is sent back as it comes, before the
--     answer. ATE0 turns it off, ATE1 on again, ATZ goes back to the start.
--   * Answers are verbose: CR LF OK CR LF, CR LF ERROR CR LF; a text (ATI, AT+GMR) comes in
--     its own CR LF before the OK.
--   * Commands: AT alone; E0, E1, Z, I, several in a row (ATE0I); +GMR at the end of the line.
--     A line with anything else, or longer than 255 characters, gets ERROR and changes nothing.
--
-- Bytes are collected until CR, so it works with any data delimiting. The send command sends
-- the send data editor's bytes as usual.

local CR, LF, BS = 13, 10, 8
local kMaxLine = 255
local kIdentity = "Quellmar AT modem"
local kVersion = "Quellmar AT modem 1.0"

local echo = true
local line = {}        -- the characters of the command line so far
local overflow = false -- the line grew past kMaxLine

local function textOf(bytes)
    local chars = {}
    for i = 1, #bytes do
        chars[i] = string.char(bytes[i])
    end
    return table.concat(chars)
end

local function final(code)
    return "\r\n" .. code .. "\r\n"
end

-- What a command line does: the texts it answers with and the echo it leaves, or nil for an
-- error. Nothing changes until the whole line is known to be good.
local function parse(command, echoNow)
    local texts = {}
    local at = 1
    while at <= #command do
        local c = command:sub(at, at)
        local digit = command:sub(at + 1, at + 1):match("%d") or ""
        if c == " " then
            at = at + 1
        elseif c == "E" and (digit == "" or digit == "0" or digit == "1") then
            echoNow = digit == "1"
            at = at + 1 + #digit
        elseif c == "Z" and (digit == "" or digit == "0") then
            echoNow = true
            at = at + 1 + #digit
        elseif c == "I" and (digit == "" or digit == "0") then
            texts[#texts + 1] = kIdentity
            at = at + 1 + #digit
        elseif command:sub(at) == "+GMR" then
            texts[#texts + 1] = kVersion
            at = #command + 1
        else
            return nil
        end
    end
    return texts, echoNow
end

-- The answer to a finished command line ("" when it is no command).
local function answer(text, tooLong)
    local start = text:upper():find("AT", 1, true)
    if not start then
        return ""
    end
    if tooLong then
        return final("ERROR")
    end
    local texts, echoAfter = parse(text:upper():sub(start + 2), echo)
    if not texts then
        return final("ERROR")
    end
    echo = echoAfter
    local out = {}
    for i = 1, #texts do
        out[#out + 1] = "\r\n" .. texts[i] .. "\r\n"
    end
    return table.concat(out) .. final("OK")
end

function OnConnected()
    Logput(1, "AT modem: ready, echo on")
end

function OnReceive(recv)
    local echoed = {}
    for i = 1, #recv do
        local byte = recv[i]
        if echo then
            echoed[#echoed + 1] = byte
        end
        if byte == CR then
            local reply = answer(textOf(line), overflow)
            line = {}
            overflow = false
            SendData(textOf(echoed) .. reply)
            echoed = {}
        elseif byte == BS then
            line[#line] = nil
        elseif byte ~= LF then
            if #line < kMaxLine then
                line[#line + 1] = byte
            else
                overflow = true
            end
        end
    end
    SendData(textOf(echoed))
end

function OnSendPush()
    SendData(GetEditorData())
end

function OnTimer(id)
end

function OnDisConnected()
    Logput(1, "AT modem: ended")
end
