// The .NET binding against the built library and the stand-in GPIB library's
// instrument: every declaration binds, a connection's calls, refusals as
// exceptions, the close. Exits 1 on the first failed check.
using System;
using System.Runtime.InteropServices;
using Rk7153;

static class BindingTest
{
    static int failures;

    static void Expect(bool ok, string what)
    {
        Console.WriteLine((ok ? "ok   " : "FAIL ") + what);
        if (!ok)
            failures++;
    }

    // The exception a call throws, or null when it returned.
    static Rk7153Exception Refusal(Action call)
    {
        try
        {
            call();
        }
        catch (Rk7153Exception e)
        {
            return e;
        }
        return null;
    }

    static void ExpectRefusal(Action call, int status, string function, string detailPart, string what)
    {
        Rk7153Exception e = Refusal(call);
        Expect(e != null && e.Status == status && e.Function == function && e.Detail.Contains(detailPart) &&
                   e.Message.Contains(detailPart),
               string.Format("{0}: {1}", what, e == null ? "no exception" : e.Status + " " + e.Message));
    }

    static void Declarations()
    {
        // Resolves every DllImport now: a name or export missing from the library throws.
        try
        {
            Marshal.PrelinkAll(typeof(NativeMethods));
            Expect(true, "every declaration binds to an export of the library");
        }
        catch (Exception e)
        {
            Expect(false, "every declaration binds: " + e.Message);
        }
        Expect(Calibrator.StatusText((int)Status.Read).Length > 0 &&
                   Calibrator.StatusText((int)Status.Read) != Calibrator.StatusText((int)Status.Write),
               "the enum's status codes are the library's");
    }

    static void Session()
    {
        int handle;
        using (var cal = Calibrator.OpenGpib(5))
        {
            handle = cal.Handle;
            Expect(handle >= 1 && handle <= 30, "OpenGpib gives a handle: " + handle);
            Expect(cal.Query("*IDN?").Length > 0, "Query answers *IDN?");

            cal.SetOutput(Unit.Mv, 12.5, Model.Model30v52ma);
            Unit unit;
            double value = cal.GetOutput(out unit);
            Expect(unit == Unit.Mv && value == 12.5, string.Format("set-point read back: {0} {1}", value, unit));

            cal.Mode = Mode.Sweep;
            Expect(cal.Mode == Mode.Sweep, "mode read back");

            // Refused by the library's checks: nothing sent, the status and detail in the exception.
            ExpectRefusal(() => cal.SetOutput(Unit.V, 99, Model.Model30v52ma), -3, "rk7153_SetConfigOutputStatus",
                          "99", "a set-point out of bounds throws");
            ExpectRefusal(() => cal.Mode = (Mode)7, -2, "rk7153_SetConfigOutputMode", "7", "an unknown mode throws");
            Expect(cal.GetOutput(out unit) == 12.5, "a refused set-point changed nothing");
            ExpectRefusal(() => cal.Query(new string('x', Constants.MAX_COMMAND_LENGTH + 1)), -2,
                          "rk7153_receive_scpi", "rk7153_receive_scpi", "a query too long throws");
        }
        // Dispose closed the device: the library no longer knows the handle.
        Expect(NativeMethods.rk7153_close(handle) == (int)Status.GpibNotOpen, "Dispose closed the connection");
    }

    // The instrument at address 7 does not answer its first query (GPIBSIM_FAULTS, set by the
    // test): a failed exchange throws, and a value shown is one the instrument gave.
    static void Silence()
    {
        using (var cal = Calibrator.OpenGpib(7))
        {
            Unit unit;
            Rk7153Exception e = Refusal(() => cal.GetOutput(out unit));
            Expect(e != null && e.Status == (int)Status.Read && e.Detail.Contains("GPIB 7"),
                   "an unanswered query throws: " + (e == null ? "none" : e.Message));
            cal.SetOutput(Unit.V, 2, Model.Model30v52ma);
            Expect(cal.GetOutput(out unit) == 2 && unit == Unit.V, "the next exchange is answered");
        }
    }

    static void Closed()
    {
        var cal = Calibrator.OpenGpib(6);
        cal.Close();
        Expect(!cal.IsOpen, "Close marks it closed");
        bool refused = false;
        try
        {
            cal.Send("*CLS");
        }
        catch (ObjectDisposedException)
        {
            refused = true;
        }
        Expect(refused, "a call after Close throws ObjectDisposedException");
        cal.Dispose(); // a second close does nothing
        Expect(!cal.IsOpen, "Dispose after Close is harmless");
    }

    static void Opens()
    {
        ExpectRefusal(() => Calibrator.OpenGpib(40), (int)Status.FirstArgument, "rk7153_InitGpib", "40",
                      "an address out of range throws");
        ExpectRefusal(() => Calibrator.SetSetting("RK7153_NO_SUCH", "1"), -3, "rk7153_set_setting", "RK7153_NO_SUCH",
                      "an unknown setting throws");
        // No device behind the port: the open fails and says so.
        Calibrator.SetSetting("RK7153_COM2", "/nonexistent/tty");
        Rk7153Exception e = Refusal(() => Calibrator.OpenSerial(2, 9600, DataFormat.Format8n1).Dispose());
        Expect(e != null && e.Status == (int)Status.SerialCannotOpen && e.Detail.Contains("/nonexistent/tty"),
               "a serial open without its device throws: " + (e == null ? "none" : e.Message));
        Calibrator.SetSetting("RK7153_COM2", null);
    }

    static int Main()
    {
        Declarations();
        Session();
        Silence();
        Closed();
        Opens();
        Console.WriteLine(failures == 0 ? "all passed" : failures + " failed");
        return failures == 0 ? 0 : 1;
    }
}
