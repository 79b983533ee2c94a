using System;
using System.Text;

namespace Rk7153
{
    /// <summary>One connection to the calibrator. Dispose (or Close) closes it; every failed
    /// call throws an Rk7153Exception, so a call that returns has succeeded.</summary>
    public sealed class Calibrator : IDisposable
    {
        int handle;
        bool open;

        Calibrator(int handle)
        {
            this.handle = handle;
            open = true;
        }

        /// <summary>Opens COM port comPort (1 to 4; its device is the setting RK7153_COMn).</summary>
        public static Calibrator OpenSerial(int comPort, int baudRate, DataFormat format, bool reset = false)
        {
            int h;
            Check("rk7153_InitSerial",
                  NativeMethods.rk7153_InitSerial(comPort, baudRate, (int)format, reset ? 1 : 0, out h));
            return new Calibrator(h);
        }

        /// <summary>Opens the calibrator at GPIB primary address address (0 to 31).</summary>
        public static Calibrator OpenGpib(int address, bool reset = false)
        {
            int h;
            Check("rk7153_InitGpib", NativeMethods.rk7153_InitGpib(address, reset ? 1 : 0, out h));
            return new Calibrator(h);
        }

        /// <summary>The library's handle, for the calls of NativeMethods this class does not wrap.</summary>
        public int Handle
        {
            get
            {
                Live();
                return handle;
            }
        }

        public bool IsOpen
        {
            get { return open; }
        }

        /// <summary>Sends a command line as given; no answer is read.</summary>
        public void Send(string command)
        {
            Check("rk7153_send_scpi", NativeMethods.rk7153_send_scpi(Handle, command));
        }

        /// <summary>Sends a query line as given and returns its answer.</summary>
        public string Query(string query)
        {
            var answer = new byte[Constants.ANSWER_SIZE];
            Check("rk7153_receive_scpi", NativeMethods.rk7153_receive_scpi(Handle, query, answer));
            return Text(answer);
        }

        /// <summary>Sets the output set-point, checked against the bounds of model.</summary>
        public void SetOutput(Unit unit, double value, Model model)
        {
            Check("rk7153_SetConfigOutputStatus",
                  NativeMethods.rk7153_SetConfigOutputStatus(Handle, (int)unit, value, (int)model));
        }

        /// <summary>Reads the output set-point and its unit.</summary>
        public double GetOutput(out Unit unit)
        {
            int u;
            double value;
            Check("rk7153_GetConfigOutputStatus", NativeMethods.rk7153_GetConfigOutputStatus(Handle, out u, out value));
            unit = (Unit)u;
            return value;
        }

        /// <summary>The operating mode.</summary>
        public Mode Mode
        {
            get
            {
                int m;
                Check("rk7153_GetConfigOutputMode", NativeMethods.rk7153_GetConfigOutputMode(Handle, out m));
                return (Mode)m;
            }
            set { Check("rk7153_SetConfigOutputMode", NativeMethods.rk7153_SetConfigOutputMode(Handle, (int)value)); }
        }

        /// <summary>Closes the connection; throws when the library could not close it. A
        /// second close does nothing.</summary>
        public void Close()
        {
            if (!open)
                return;
            // Closed or not, the handle is not ours to use again: the library may have freed it.
            open = false;
            Check("rk7153_close", NativeMethods.rk7153_close(handle));
        }

        /// <summary>Closes the connection, as Close does (a failed close throws).</summary>
        public void Dispose()
        {
            Close();
        }

        /// <summary>Sets one of the library's settings over the environment's (null returns it
        /// to the environment's value).</summary>
        public static void SetSetting(string name, string value)
        {
            Check("rk7153_set_setting", NativeMethods.rk7153_set_setting(name, value));
        }

        /// <summary>The library's fixed text of a status code.</summary>
        public static string StatusText(int status)
        {
            var text = new byte[256];
            if (NativeMethods.rk7153_error_message(status, text, text.Length) != 0)
                return "unknown status " + status;
            return Text(text);
        }

        /// <summary>Throws an Rk7153Exception for any status but success, with the calling
        /// thread's detail of the failure.</summary>
        public static void Check(string function, int status)
        {
            if (status == (int)Status.Success)
                return;
            var detail = new byte[1024];
            string text = NativeMethods.rk7153_last_error(detail, detail.Length) == 0 ? Text(detail) : "";
            // The thread's last failure is this call's only when it names this function.
            if (!text.StartsWith(function + ":", StringComparison.Ordinal))
                text = "";
            throw new Rk7153Exception(function, status, text);
        }

        void Live()
        {
            if (!open)
                throw new ObjectDisposedException("Calibrator", "the connection is closed");
        }

        // The library's texts are NUL-terminated; an array without a NUL is taken whole.
        static string Text(byte[] buffer)
        {
            int end = Array.IndexOf(buffer, (byte)0);
            return Encoding.ASCII.GetString(buffer, 0, end < 0 ? buffer.Length : end);
        }
    }
}
