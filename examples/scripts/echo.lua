-- Echo: every frame the port receives is sent straight back.
--
-- Use it on a port whose data delimiting cuts the frames you want echoed (raw delimiting
-- echoes whatever one read brought). The send command (Ctrl+2) sends the send data editor's
-- bytes as usual.

function OnConnected()
    Logput(1, "echo: ready")
end

function OnReceive(recv)
    SendData(recv)
end

function OnSendPush()
    SendData(GetEditorData())
end

function OnTimer(id)
end

function OnDisConnected()
    Logput(1, "echo: ended")
end
