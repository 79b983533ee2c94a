using System;

namespace Rk7153
{
    /// <summary>A call the library refused or the instrument did not complete: its status and
    /// the library's detail of the failure (rk7153_last_error).</summary>
    public class Rk7153Exception : Exception
    {
        public Rk7153Exception(string function, int status, string detail)
            : base(Describe(function, status, detail))
        {
            Function = function;
            Status = status;
            Detail = detail;
        }

        /// <summary>The C function that failed, e.g. "rk7153_SetConfigOutputStatus".</summary>
        public string Function { get; }

        /// <summary>The status it returned: a Rk7153.Status value, or a function's own argument
        /// code (-2 and below).</summary>
        public int Status { get; }

        /// <summary>The library's detail of the failure; "" when it gave none.</summary>
        public string Detail { get; }

        static string Describe(string function, int status, string detail)
        {
            string text = Calibrator.StatusText(status);
            return detail.Length > 0 ? detail : string.Format("{0}: {1} ({2})", function, text, status);
        }
    }
}
