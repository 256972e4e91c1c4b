-- A small device model: answers text commands the way a simple instrument would.
--
--   "GET" CR        ->  "VAL <value>" CR LF
--   "SET <n>" CR    ->  "OK" CR LF, and <n> becomes the value
--   anything else   ->  "ERR" CR LF
--
-- Bytes are collected until a carriage return, so it works with any data delimiting: raw
-- delimiting may hand a command over in pieces, or several commands in one frame.

local CR = 0x0D
local pending = {}   -- bytes of the command not yet complete
local value = 0

local function bytesOf(text)
    return StringToTable(text)
end

local function textOf(bytes)
    local chars = {}
    for i = 1, #bytes do
        chars[i] = string.char(bytes[i])
    end
    return table.concat(chars)
end

local function answer(command)
    if command == "GET" then
        return "VAL " .. value .. "\r\n"
    end
    local n = string.match(command, "^SET (%-?%d+)$")
    if n then
        value = tonumber(n)
        return "OK\r\n"
    end
    return "ERR\r\n"
end

function OnConnected()
    Logput(1, "device model: ready, value " .. value)
end

function OnReceive(recv)
    for i = 1, #recv do
        local byte = recv[i]
        if byte == CR then
            local command = textOf(pending)
            pending = {}
            Logput(1, "command: " .. command)
            SendData(bytesOf(answer(command)))
        elseif byte ~= 0x0A then
            pending[#pending + 1] = byte
        end
    end
end

function OnSendPush()
    -- The send command announces the current value unasked.
    SendData(bytesOf("VAL " .. value .. "\r\n"))
end

function OnTimer(id)
end

function OnDisConnected()
    Logput(1, "device model: ended, value " .. value)
end
